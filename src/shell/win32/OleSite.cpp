/*
 * Answers the control's calls on its container. QueryInterface hands out this one object under
 * each interface it implements, and the window queries report the host window and its client area.
 */
#include "OleSite.h"

namespace quarlen {

HRESULT TOleSite::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // IOleWindow is shared by both in-place bases, so the cast picks one of them; IUnknown always
    // comes back as the client-site pointer, so each query for it yields the same address. No
    // reference is added, because the site counts none.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *object = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame))
        *object = static_cast<IOleInPlaceFrame*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT TOleSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    // The out pointer is cleared even though the call fails, so the caller is not left holding an
    // undefined value.
    if (moniker != nullptr) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT TOleSite::GetContainer(IOleContainer** container) {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT TOleSite::GetWindow(HWND* window) {
    if (window == nullptr) return E_POINTER;
    *window = FWindow;
    return S_OK;
}

HRESULT TOleSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                   LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
        info == nullptr)
        return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    *document = nullptr;
    // Position and clip are both the host's whole client area; there is no separate document
    // window, the frame is the top-level ancestor, and there are no accelerators.
    GetClientRect(FWindow, position);
    *clip = *position;
    info->fMDIApp = FALSE;
    info->hwndFrame = GetAncestor(FWindow, GA_ROOT);
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

}  // namespace quarlen
