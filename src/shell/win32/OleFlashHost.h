// The Flash host on Windows: a child window that holds the Flash Player
// ActiveX control in place, created by its class id, sized to the window,
// given the design settings it accepts, and driven through its dispatch
// interface (Movie, Play). Where the class is not registered (every Windows
// since the Flash Player was withdrawn) the host stays an empty window and
// says why once on the debugger output; Movie and Play then do nothing.
#pragma once

#include "SystemApi.h"

#include <oaidl.h>
#include <ocidl.h>
#include <ole2.h>

#include <memory>
#include <string>

#include "OleSite.h"
#include "ShellInterfaces.h"

namespace quarlen {

// The Flash Player's class: {D27CDB6E-AE6D-11CF-96B8-444553540000}.
extern const wchar_t kFlashPlayerClassId[];

class TOleFlashHost : public TFlashHost {
  public:
    explicit TOleFlashHost(std::wstring classId) : FClassId(std::move(classId)) {}
    ~TOleFlashHost() override { Destroy(); }
    TOleFlashHost(const TOleFlashHost&) = delete;
    TOleFlashHost& operator=(const TOleFlashHost&) = delete;

    // Makes the host window inside parent and the control in it; COM is
    // initialized on this thread.
    void Create(HWND parent);
    // Deactivates and lets go of the control; the window goes with its parent.
    void Destroy();
    // Whether a control runs in the host (false: the host is inert).
    bool HasControl() const { return FObject != nullptr; }

    void SetMovie(const std::string& address) override;
    void Play() override;
    void SetBounds(int left, int top, int width, int height) override;
    void Hide() override;
    void Show() override;
    void SetFocus() override;

  private:
    void CreateControl();
    void ApplyDesignSettings();
    bool PlayerVersionAccepted();
    HRESULT Invoke(const wchar_t* name, WORD kind, VARIANT* argument, VARIANT* result);
    HWND ControlWindow() const;

    std::wstring FClassId;
    HWND FWindow = nullptr;
    std::unique_ptr<TOleSite> FSite;
    IOleObject* FObject = nullptr;
    IOleInPlaceObject* FInPlace = nullptr;
    IDispatch* FDispatch = nullptr;
    bool FForward = false;  // Movie and Play reach the control
};

}  // namespace quarlen
