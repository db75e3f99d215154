// A stand-in for the Flash Player, for the player's end-to-end test only: an
// in-process ActiveX control with a class of its own. It takes Movie and Play
// through its dispatch interface, notes each call in a log file
// (QUARLEN_TEST_CONTROL_LOG, else quarlen-test-control.log in the temporary
// folder), and, activated in place, paints its window in the colour of the
// movie's page (TestControlColour below), grey before a movie is given.
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// {6A1C7E52-3F0B-4C7E-9A51-2D8B4F6E0C13}
const CLSID kTestControlClass = {
    0x6a1c7e52, 0x3f0b, 0x4c7e, {0x9a, 0x51, 0x2d, 0x8b, 0x4f, 0x6e, 0x0c, 0x13}};
// Text form of kTestControlClass, used as the key name under CLSID in the registry; it must name
// the same class as the structure above.
constexpr wchar_t kTestControlClassText[] = L"{6A1C7E52-3F0B-4C7E-9A51-2D8B4F6E0C13}";
// Ids handed out by GetIDsOfNames and matched again in Invoke, so the two methods must agree on
// them.
constexpr DISPID kDispMovie = 1;
constexpr DISPID kDispPlay = 2;

// Set in DllMain; it is the instance of the control's windows and the module whose path
// DllRegisterServer records.
HMODULE gModule = nullptr;
// Live TestControl objects, changed with interlocked calls by the constructor and destructor;
// DllCanUnloadNow allows unloading only at zero.
LONG gObjects = 0;

// The colour of page N: one of eight clear colours, N modulo 8. The test
// script holds the same table.
COLORREF TestControlColour(int page) {
    static constexpr COLORREF kColours[8] = {RGB(255, 0, 0),   RGB(0, 160, 0),   RGB(0, 0, 255),
                                             RGB(255, 200, 0), RGB(255, 0, 255), RGB(0, 200, 200),
                                             RGB(255, 128, 0), RGB(128, 0, 128)};
    // Adding 8 after the first modulo brings negative pages into range: page -3 gives -3, then 5,
    // which is RGB(0, 200, 200); page 10 gives 2, which is blue.
    return kColours[((page % 8) + 8) % 8];
}

// Opens, appends and closes on each call, so every line is on disk at once and the test can read
// the file while the control still runs.
void Log(const std::wstring& line) {
    wchar_t path[MAX_PATH + 32];
    // A return of 0 means the variable is unset; the temporary folder path ends with a backslash,
    // so the file name is appended directly.
    if (GetEnvironmentVariableW(L"QUARLEN_TEST_CONTROL_LOG", path, MAX_PATH) == 0) {
        GetTempPathW(MAX_PATH, path);
        wcscat(path, L"quarlen-test-control.log");
    }
    // FILE_APPEND_DATA puts each write at the end, and OPEN_ALWAYS creates the file on the first
    // call; sharing lets other processes read and write meanwhile.
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, 0, nullptr);
    // A log that cannot be opened is skipped without any error reaching the caller.
    if (file == INVALID_HANDLE_VALUE) return;
    const std::wstring text = line + L"\n";
    char utf8[4096];
    // The length is given explicitly, so the result has no terminator and size is exactly the byte
    // count written.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         utf8, sizeof utf8, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(file, utf8, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

// One object serves all three interfaces and keeps one reference count; it starts at 1 for whoever
// creates it.
class TestControl final : public IOleObject, public IOleInPlaceObject, public IDispatch {
  public:
    TestControl() { InterlockedIncrement(&gObjects); }
    ~TestControl() {
        if (FWindow) DestroyWindow(FWindow);
        if (FSite) FSite->Release();
        InterlockedDecrement(&gObjects);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // IUnknown is always answered with the IOleObject base, so every query for IUnknown yields
        // the same pointer, as COM identity requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject))
            *object = static_cast<IOleObject*>(this);
        else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
            *object = static_cast<IOleInPlaceObject*>(this);
        else if (IsEqualIID(iid, IID_IDispatch))
            *object = static_cast<IDispatch*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Every successful query adds a reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&FReferences); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&FReferences);
        // The object deletes itself when the last reference goes; left is read from the decrement,
        // not from the freed object.
        if (left == 0) delete this;
        return left;
    }

    // IOleObject: a site, in-place activation, closing; the rest declined.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
        // The old site is released and the new one kept with its own reference; passing null
        // simply drops the site.
        if (FSite) FSite->Release();
        FSite = site;
        if (FSite) FSite->AddRef();
        return S_OK;
    }
    // Hands out the stored site with a new reference, or null with S_OK when no site was set.
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
        *site = FSite;
        if (FSite) FSite->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // The window is destroyed before the log line is written, so the log shows Close only after
    // deactivation.
    HRESULT STDMETHODCALLTYPE Close(DWORD) override {
        InPlaceDeactivate();
        Log(L"Close");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                     LPCRECT bounds) override {
        // Only in-place activation and show activate the control; every other verb is refused.
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW) return OLEOBJ_E_NOVERBS;
        // A site given with the verb takes precedence over the one stored by SetClientSite.
        return Activate(site != nullptr ? site : FSite, parent, bounds);
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* classId) override {
        *classId = kTestControlClass;
        return S_OK;
    }
    // Tells the container to read the user type from the registry instead.
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    // Inside-out and activate-when-visible ask the container to activate the control in place as
    // soon as it is shown, which is what makes it paint.
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
        *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        *window = FWindow;
        // Before activation there is no window, so the caller gets null and E_FAIL.
        return FWindow ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Calling this again after the window is gone does nothing further; Close and the destructor
    // rely on that.
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
        if (FWindow) DestroyWindow(FWindow);
        FWindow = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    // Only the position rectangle is used; the clip rectangle is ignored, and before activation
    // nothing moves.
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override {
        if (FWindow)
            MoveWindow(FWindow, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

    // IDispatch: Movie (put) and Play (method).
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        // No type information, so callers must look members up through GetIDsOfNames.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        // Only lookups of a single name are answered; named arguments are refused.
        if (count != 1) return DISP_E_UNKNOWNNAME;
        // Names match without regard to case, so "movie" and "MOVIE" both give kDispMovie.
        if (_wcsicmp(names[0], L"Movie") == 0)
            ids[0] = kDispMovie;
        else if (_wcsicmp(names[0], L"Play") == 0)
            ids[0] = kDispPlay;
        else {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD kind, DISPPARAMS* parameters,
                                     VARIANT*, EXCEPINFO*, UINT*) override {
        // Play has no effect beyond its log line.
        if (member == kDispPlay && (kind & DISPATCH_METHOD)) {
            Log(L"Play");
            return S_OK;
        }
        // Movie answers only a property put; a get or a method call on it is reported as a member
        // not found.
        if (member != kDispMovie || !(kind & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
        // Exactly one BSTR argument is accepted; a VARIANT of another type is not converted.
        if (parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        // The BSTR is copied into a std::wstring before it is logged and parsed.
        const std::wstring movie = parameters->rgvarg[0].bstrVal;
        Log(L"Movie " + movie);
        // The last "?page=" wins, and _wtoi reads the digits after its six characters:
        // "m.swf?page=3" gives 3, RGB(255, 200, 0). Without the marker the colour is grey; text
        // that is not a number gives 0, red.
        const size_t page = movie.rfind(L"?page=");
        FColour = page == std::wstring::npos ? RGB(128, 128, 128)
                                             : TestControlColour(_wtoi(movie.c_str() + page + 6));
        // Erasing and repainting shows the new colour at once when the control is active.
        if (FWindow) InvalidateRect(FWindow, nullptr, TRUE);
        return S_OK;
    }

  private:
    // A second activation while the window exists changes nothing. The in-place site is told
    // first, and then the child window is made inside the parent at the given bounds.
    HRESULT Activate(IOleClientSite* site, HWND parent, LPCRECT bounds) {
        if (FWindow) return S_OK;
        IOleInPlaceSite* inPlace = nullptr;
        if (site && SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite,
                                                   reinterpret_cast<void**>(&inPlace)))) {
            inPlace->OnInPlaceActivate();
            inPlace->Release();
        }
        // The window class is registered by DllMain when the DLL is loaded.
        FWindow = CreateWindowExW(0, L"QuarlenTestControl", L"", WS_CHILD | WS_VISIBLE,
                                  bounds->left, bounds->top, bounds->right - bounds->left,
                                  bounds->bottom - bounds->top, parent, nullptr, gModule, nullptr);
        // WindowProc finds the object through this value; messages sent during creation see null
        // and go to DefWindowProcW.
        SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        Log(L"Activate");
        return FWindow ? S_OK : E_FAIL;
    }

  public:
    // Shared by all control windows through the class registered in DllMain; it finds the object
    // for each window from its user data.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TestControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Only WM_PAINT is handled, and only once the window knows its object.
        if (message == WM_PAINT && self) {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            // A brush is made and deleted on every paint, so each paint uses the current FColour.
            const HBRUSH brush = CreateSolidBrush(self->FColour);
            RECT client;
            GetClientRect(window, &client);
            // The whole client area is filled, not only the region that needs painting.
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

  private:
    // Starts at 1 for the creator; CreateInstance releases that reference after its query.
    LONG FReferences = 1;
    IOleClientSite* FSite = nullptr;
    HWND FWindow = nullptr;
    // Grey until Invoke sets a colour from a Movie.
    COLORREF FColour = RGB(128, 128, 128);
};

// The class factory is a single static object, so its reference counting is not real.
class Factory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed values; the factory lives as long as the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* control = new TestControl();
        const HRESULT result = control->QueryInterface(iid, object);
        // The query added the caller's reference, so dropping the creator's leaves exactly one; if
        // the query failed, the count reaches 0 and the object is deleted.
        control->Release();
        Log(L"Create");
        return result;
    }
    // Lock requests are ignored; DllCanUnloadNow counts only controls.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory gFactory;

// Creates the key under HKEY_CLASSES_ROOT if needed; a null name sets the key's default value, and
// the size counts the terminating null.
LONG SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle;
    LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &handle, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result;
}

}  // namespace

extern "C" {

// Registers the control's window class when a process loads the DLL; TRUE is returned even when
// registration fails.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModule = module;
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = TestControl::WindowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = L"QuarlenTestControl";
        RegisterClassW(&windowClass);
    }
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI
    DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    // Any other class id is refused before the factory is reached.
    if (!IsEqualCLSID(classId, kTestControlClass)) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(iid, object);
}

__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() {
    return gObjects == 0 ? S_OK : S_FALSE;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    // The path of this DLL, recorded as the in-process server.
    GetModuleFileNameW(gModule, path, MAX_PATH);
    const std::wstring key = std::wstring(L"CLSID\\") + kTestControlClassText;
    // Writes the class name, the server path and apartment threading in order; the first failure
    // stops it and keys already written stay.
    if (SetKey(key, nullptr, L"Quarlen test control") != ERROR_SUCCESS ||
        SetKey(key + L"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        SetKey(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    const std::wstring key = std::wstring(L"CLSID\\") + kTestControlClassText;
    // Removes the class key with all its subkeys; the result is ignored.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    return S_OK;
}
}
