/*
 * Hosts an ActiveX control, chosen by class id, in a child window of its own. Create makes that
 * window and an OLE site that answers for it. CreateControl then instantiates the control, applies
 * a fixed table of property settings through IDispatch, checks the version the control reports and
 * activates it in place. FForward is decided only in CreateControl and gates SetMovie and Play, so
 * a control that could not be created, has no dispatch interface or reports too old a version is
 * never driven. Every property and method is reached by name through Invoke, and Destroy undoes
 * activation, dispatch and object in that order.
 */
#include "OleFlashHost.h"

#include "SysUtils.h"
#include "WideText.h"

namespace quarlen {

const wchar_t kFlashPlayerClassId[] = L"{D27CDB6E-AE6D-11CF-96B8-444553540000}";

namespace {

constexpr wchar_t kHostClass[] = L"TFlashHostControl";

// The design bounds; FormResize replaces them.
constexpr int kDesignLeft = 144;
constexpr int kDesignTop = 120;
constexpr int kDesignWidth = 401;
constexpr int kDesignHeight = 217;

// The oldest player whose Movie and Play the host drives: version 3.
constexpr long kFirstDrivenVersion = 0x00030000;

// The pointer is set to nullptr after the release, so Destroy can run more than once (from the
// window's OnDestroying and from destructors) without releasing twice.
template <typename T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The static initializer registers the class once per process; a failed registration is not
// reported here, but it makes CreateWindowExW in Create return nullptr, which throws.
void RegisterHostClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kHostClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

// The narrow form: Wine shows only that one (+debugstr), and Windows takes both.
void TellDebugger(const std::wstring& what, HRESULT result) {
    // The code is printed as eight upper-case hex digits, so E_FAIL appears as 0x80004005.
    const std::string line =
        "Quarlen: " + Narrow(what) +
        Format(" (0x%08lX); the player stays empty\n", static_cast<unsigned long>(result));
    OutputDebugStringA(line.c_str());
}

// A variant that clears itself.
struct TVariant {
    // VariantClear on destruction frees what the value owns, such as the BSTR from SysAllocString
    // in ApplyDesignSettings and SetMovie, so each loop pass or call releases its string.
    TVariant() { VariantInit(&Value); }
    ~TVariant() { VariantClear(&Value); }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    VARIANT Value;
};

}  // namespace

void TOleFlashHost::Create(HWND parent) {
    RegisterHostClass();
    // The window starts at the design bounds, and its client rect gives the rectangle the control
    // activates in until SetBounds moves it.
    FWindow = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                              kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (FWindow == nullptr) throw Exception("Cannot create the Flash host window");
    // The site is made after the window because it answers GetWindow and GetWindowContext with
    // this handle.
    FSite = std::make_unique<TOleSite>(FWindow);
    // A control that fails to come up leaves the host inert instead of throwing; only a missing
    // window throws.
    CreateControl();
}

void TOleFlashHost::CreateControl() {
    CLSID classId;
    HRESULT result = CLSIDFromString(FClassId.c_str(), &classId);
    if (SUCCEEDED(result))
        result = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&FObject));
    // Either the class id did not parse or the class could not be created; FObject is reset so
    // HasControl reports false and the remaining steps are skipped.
    if (FAILED(result)) {
        FObject = nullptr;
        TellDebugger(L"the Flash Player control " + FClassId + L" cannot be created", result);
        return;
    }
    // A control with IPersistStreamInit is initialized as new, with no saved state, before it gets
    // its site; a control without that interface skips this step.
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            FObject->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        persist->InitNew();
        persist->Release();
    }
    // The control keeps this site until Destroy hands it nullptr, so the site has to outlive every
    // use the control makes of it.
    FObject->SetClientSite(FSite.get());
    if (FAILED(FObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&FDispatch))))
        FDispatch = nullptr;
    ApplyDesignSettings();
    // The settings go in before the version check and the activation; forwarding needs both a
    // dispatch interface and an accepted version.
    FForward = FDispatch != nullptr && PlayerVersionAccepted();
    RECT bounds;
    GetClientRect(FWindow, &bounds);
    // The control is activated over the host's client rect, which at this point has the design
    // size of 401 by 217.
    result = FObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, FSite.get(), 0, FWindow, &bounds);
    if (FAILED(result)) TellDebugger(L"the Flash Player control does not activate", result);
    // This interface is asked for after activation; without it SetBounds only moves the window and
    // ControlWindow falls back to the host.
    if (FAILED(FObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&FInPlace))))
        FInPlace = nullptr;
}

void TOleFlashHost::ApplyDesignSettings() {
    if (FDispatch == nullptr) return;
    struct Setting {
        const wchar_t* name;
        long number;          // for numbers and booleans
        const wchar_t* text;  // for strings; nullptr otherwise
        bool boolean;
    };
    static constexpr Setting kSettings[] = {
        {L"Quality", 1, nullptr, false},   {L"ScaleMode", 0, nullptr, false},
        {L"AlignMode", 0, nullptr, false}, {L"BackgroundColor", -1, nullptr, false},
        {L"Loop", 1, nullptr, true},       {L"WMode", 0, L"Window", false},
        {L"Menu", 1, nullptr, true},       {L"Scale", 0, L"ShowAll", false},
        {L"DeviceFont", 0, nullptr, true}, {L"EmbedMovie", 0, nullptr, true},
        {L"Quality2", 0, L"High", false},  {L"AllowFullscreen", 0, L"false", false},
    };
    // A setting the control does not know is left out.
    for (const Setting& setting : kSettings) {
        TVariant value;
        // The entry's fields pick the variant type: a non-null text gives VT_BSTR, boolean gives
        // VT_BOOL from number, and anything else gives VT_I4 of number; so Loop becomes
        // VARIANT_TRUE and WMode the string Window.
        if (setting.text != nullptr) {
            value.Value.vt = VT_BSTR;
            value.Value.bstrVal = SysAllocString(setting.text);
        } else if (setting.boolean) {
            value.Value.vt = VT_BOOL;
            value.Value.boolVal = setting.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            value.Value.vt = VT_I4;
            value.Value.lVal = setting.number;
        }
        Invoke(setting.name, DISPATCH_PROPERTYPUT, &value.Value, nullptr);
    }
}

bool TOleFlashHost::PlayerVersionAccepted() {
    // The call's result and its conversion to VT_I4 share this one variant, because the conversion
    // is done in place.
    TVariant version;
    // A control without a version to tell is taken at its word.
    if (FAILED(Invoke(L"FlashVersion", DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr,
                      &version.Value)) ||
        FAILED(VariantChangeType(&version.Value, &version.Value, 0, VT_I4)))
        return true;
    // A reported 0x00020000 falls below kFirstDrivenVersion and turns forwarding off; any value
    // from 0x00030000 up is accepted.
    return version.Value.lVal >= kFirstDrivenVersion;
}

// Callers reach this only with FDispatch set: ApplyDesignSettings checks it, PlayerVersionAccepted
// runs behind the FDispatch test in CreateControl, and SetMovie and Play run behind FForward.
HRESULT TOleFlashHost::Invoke(const wchar_t* name, WORD kind, VARIANT* argument, VARIANT* result) {
    DISPID member;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    // The member is looked up by name on every call, so a name the control does not know comes
    // back as this failure status.
    HRESULT status = FDispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
    if (FAILED(status)) return status;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters = {argument, nullptr, argument != nullptr ? 1u : 0u, 0};
    // As IDispatch requires, a property put names its one argument DISPID_PROPERTYPUT; methods and
    // gets pass their argument by position, or pass none when argument is nullptr.
    if (kind == DISPATCH_PROPERTYPUT) {
        parameters.rgdispidNamedArgs = &named;
        parameters.cNamedArgs = 1;
    }
    return FDispatch->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result,
                             nullptr, nullptr);
}

void TOleFlashHost::Destroy() {
    // Deactivation comes first, while the in-place interface is still held; the dispatch interface
    // and the object are released after it.
    if (FInPlace != nullptr) FInPlace->InPlaceDeactivate();
    ReleaseAndClear(FInPlace);
    ReleaseAndClear(FDispatch);
    if (FObject != nullptr) {
        // Closing without saving and clearing the client site drop the control's hold on the site
        // before the last release.
        FObject->Close(OLECLOSE_NOSAVE);
        FObject->SetClientSite(nullptr);
    }
    ReleaseAndClear(FObject);
    // From here on SetMovie and Play do nothing.
    FForward = false;
}

void TOleFlashHost::SetMovie(const std::string& address) {
    if (!FForward) return;
    TVariant movie;
    movie.Value.vt = VT_BSTR;
    movie.Value.bstrVal = SysAllocString(Widen(address).c_str());
    // What goes wrong in the setter is the control's own business.
    Invoke(L"Movie", DISPATCH_PROPERTYPUT, &movie.Value, nullptr);
}

void TOleFlashHost::Play() {
    if (!FForward) return;
    // Unlike SetMovie, a failing Play throws, with the error code in the message.
    const HRESULT result = Invoke(L"Play", DISPATCH_METHOD, nullptr, nullptr);
    if (FAILED(result))
        throw Exception(Format("The Flash Player cannot play the movie (error 0x%08lX)",
                               static_cast<unsigned long>(result)));
}

void TOleFlashHost::SetBounds(int left, int top, int width, int height) {
    // The window may already have gone with its parent, so IsWindow is checked as well as the
    // handle.
    if (FWindow == nullptr || !IsWindow(FWindow)) return;
    MoveWindow(FWindow, left, top, width, height, TRUE);
    if (FInPlace != nullptr) {
        // The control's rectangles are in the host window's own coordinates, so the control fills
        // the host: SetBounds(10, 20, 800, 600) moves the host to 10,20 and gives the control 0,0
        // to 800,600.
        const RECT bounds = {0, 0, width, height};
        FInPlace->SetObjectRects(&bounds, &bounds);
    }
}

void TOleFlashHost::Hide() {
    if (FWindow != nullptr && IsWindow(FWindow)) ShowWindow(FWindow, SW_HIDE);
}

void TOleFlashHost::Show() {
    if (FWindow != nullptr && IsWindow(FWindow)) ShowWindow(FWindow, SW_SHOW);
}

// The control's own in-place window is preferred; the host window is the fallback when there is
// none or when it cannot be asked for.
HWND TOleFlashHost::ControlWindow() const {
    HWND window = nullptr;
    if (FInPlace != nullptr && SUCCEEDED(FInPlace->GetWindow(&window)) && window != nullptr)
        return window;
    return FWindow;
}

void TOleFlashHost::SetFocus() {
    // Keyboard input goes to the control once the window can take it.
    if (FWindow != nullptr && IsWindowVisible(FWindow)) ::SetFocus(ControlWindow());
}

}  // namespace quarlen
