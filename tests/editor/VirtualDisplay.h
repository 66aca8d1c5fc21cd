// The tests' screen, keyboard and mouse: what a person sees and does, faked
// for the editor tests. Keys are named by TestKey on every system.
//
// On Linux: the tests' own X server and their connection to it, a virtual
// display (Xvfb, with no window manager) started for the test program alone,
// so that the pointer, the keyboard focus and the stacking of windows belong
// to it even while other test programs run beside it on the shared display.
// The connection makes the server ready for the framework's windows, fakes
// keyboard and mouse input as a person would give it, and reads what the
// screen shows. Without Xvfb the display the program was given is used.
//
// The framework reads a few window-manager atoms without creating them, and a
// window made while they are missing fails with BadAtom and ends the program;
// a window manager would have created them, here this connection does. It
// stays open for the life of the program, because a server whose last client
// leaves resets and forgets its atoms. The X libraries are opened at run time,
// so a test program needs them only where it runs with a display.
//
// On Windows: input goes through SendInput to the desktop the program runs
// on, and the screen is read through GDI.
//
// Include this header after every other one: the X headers define macros
// (None, Bool, Status, ...) that it removes again at its end.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The keys the tests press.
enum class TestKey
{
    escape,
    enter,
    backspace,
    numpadAdd,
    digit5,
    digit7,
};

#if defined(_WIN32)

  #ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
  #endif
  #ifndef NOMINMAX
    #define NOMINMAX
  #endif
  #include <windows.h>

class TestDisplay
{
public:
    static TestDisplay& get()
    {
        static TestDisplay instance;
        return instance;
    }

    // Every Windows session has a desktop that takes faked input.
    bool ok() const { return true; }
    bool canFakeInput() const { return true; }

    void altDown (bool down) { key (VK_MENU, down); }
    void shiftDown (bool down) { key (VK_SHIFT, down); }
    void tapKey (TestKey which)
    {
        const WORD code = virtualKey (which);
        key (code, true);
        key (code, false);
    }

    void moveMouse (int screenX, int screenY)
    {
        pointer = { screenX, screenY };
        sendMouse (0);
    }

    // Button 1 is the left one, 3 the right one. The press or release is
    // sent at the place the pointer was last moved to, so that a late
    // pointer motion of the system's own cannot move it elsewhere.
    void mouseButton (unsigned int button, bool down)
    {
        if (button == 3)
            sendMouse (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
        else if (button == 2)
            sendMouse (down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP);
        else
            sendMouse (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    }

    // What the screen shows in area (screen pixels); an invalid image when it
    // cannot be read.
    juce::Image grab (juce::Rectangle<int> area)
    {
        if (area.isEmpty())
            return {};
        juce::Image image;
        HDC screen = GetDC (nullptr);
        HDC memory = screen != nullptr ? CreateCompatibleDC (screen) : nullptr;
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = area.getWidth();
        info.bmiHeader.biHeight = -area.getHeight(); // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = memory != nullptr ? CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (bitmap != nullptr && bits != nullptr)
        {
            HGDIOBJ old = SelectObject (memory, bitmap);
            if (BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY))
            {
                GdiFlush();
                image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
                const auto* pixels = static_cast<const juce::uint32*> (bits);
                for (int y = 0; y < area.getHeight(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                    {
                        const juce::uint32 p = pixels[y * area.getWidth() + x];
                        image.setPixelAt (x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
                    }
            }
            SelectObject (memory, old);
        }
        if (bitmap != nullptr)
            DeleteObject (bitmap);
        if (memory != nullptr)
            DeleteDC (memory);
        if (screen != nullptr)
            ReleaseDC (nullptr, screen);
        return image;
    }

private:
    TestDisplay() = default;

    void sendMouse (DWORD buttonFlags)
    {
        // Absolute positions are given in 0..65535 across the primary screen.
        const int width = GetSystemMetrics (SM_CXSCREEN), height = GetSystemMetrics (SM_CYSCREEN);
        if (width <= 1 || height <= 1)
            return;
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dx = (LONG) ((pointer.x * 65535LL + (width - 1) / 2) / (width - 1));
        input.mi.dy = (LONG) ((pointer.y * 65535LL + (height - 1) / 2) / (height - 1));
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
        SendInput (1, &input, sizeof input);
    }

    juce::Point<int> pointer;

    static WORD virtualKey (TestKey which)
    {
        switch (which)
        {
            case TestKey::escape:    return VK_ESCAPE;
            case TestKey::enter:     return VK_RETURN;
            case TestKey::backspace: return VK_BACK;
            case TestKey::numpadAdd: return VK_ADD;
            case TestKey::digit5:    return '5';
            case TestKey::digit7:    return '7';
        }
        return 0;
    }

    static void key (WORD code, bool down)
    {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.wScan = (WORD) MapVirtualKeyW (code, MAPVK_VK_TO_VSC);
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput (1, &input, sizeof input);
    }
};

inline bool PrepareVirtualDisplay()
{
    return TestDisplay::get().ok();
}

#else

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

class TestDisplay
{
public:
    // The process's connection, opened on first use.
    static TestDisplay& get()
    {
        static TestDisplay instance;
        return instance;
    }

    // The display is open and ready for windows.
    bool ok() const { return display != nullptr; }
    // Input can be faked (the XTEST extension is there).
    bool canFakeInput() const { return ok() && fakeKey != nullptr && xtestPresent; }

    // Presses or releases the left Alt key.
    void altDown (bool down) { key (XK_Alt_L, down); }
    void shiftDown (bool down) { key (XK_Shift_L, down); }
    void tapKey (TestKey which)
    {
        const KeySym symbol = keySymbol (which);
        key (symbol, true);
        key (symbol, false);
    }

    void moveMouse (int screenX, int screenY)
    {
        if (! canFakeInput())
            return;
        fakeMotion (display, -1, screenX, screenY, CurrentTime);
        sync (display, 0);
    }

    // Button 1 is the left one.
    void mouseButton (unsigned int button, bool down)
    {
        if (! canFakeInput())
            return;
        fakeButton (display, button, down ? 1 : 0, CurrentTime);
        sync (display, 0);
    }

    // What the screen shows in area (screen pixels); an invalid image when it
    // cannot be read.
    juce::Image grab (juce::Rectangle<int> area)
    {
        if (! ok() || getImage == nullptr || area.isEmpty())
            return {};
        XImage* shot = getImage (display, defaultRoot (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes,
                                 ZPixmap);
        if (shot == nullptr)
            return {};
        juce::Image image;
        if (shot->bits_per_pixel == 32)
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            for (int y = 0; y < area.getHeight(); ++y)
            {
                const auto* row = reinterpret_cast<const juce::uint32*> (shot->data + y * shot->bytes_per_line);
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const juce::uint32 p = row[x];
                    image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                          (juce::uint8) ((p & shot->green_mask) >> 8),
                                                          (juce::uint8) (p & shot->blue_mask)));
                }
            }
        }
        destroyImage (shot);
        return image;
    }

    ~TestDisplay()
    {
        if (server > 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
    }

private:
    // Starts an Xvfb of this program's own and points DISPLAY at it; false
    // (DISPLAY left alone) when none could be started.
    bool startServer()
    {
        int ready[2];
        if (pipe (ready) != 0)
            return false;
        const std::string fd = std::to_string (ready[1]);
        const pid_t pid = fork();
        if (pid == 0)
        {
            // The server goes with the test program, however that ends.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (ready[0]);
            const int devNull = open ("/dev/null", O_WRONLY);
            if (devNull >= 0)
                dup2 (devNull, 2);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                    "-noreset", (char*) nullptr);
            _exit (127);
        }
        close (ready[1]);
        if (pid < 0)
        {
            close (ready[0]);
            return false;
        }

        // The server writes its display number once it takes connections; a
        // loaded machine may take long to start it.
        std::string number;
        pollfd wait { ready[0], POLLIN, 0 };
        while (poll (&wait, 1, 120000) > 0)
        {
            char c;
            if (read (ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close (ready[0]);
        if (number.empty())
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            return false;
        }
        server = pid;
        setenv ("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    TestDisplay()
    {
        startServer();
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        auto openDisplay = (decltype (&XOpenDisplay)) dlsym (x11, "XOpenDisplay");
        auto internAtom = (decltype (&XInternAtom)) dlsym (x11, "XInternAtom");
        sync = (decltype (&XSync)) dlsym (x11, "XSync");
        keysymToKeycode = (decltype (&XKeysymToKeycode)) dlsym (x11, "XKeysymToKeycode");
        getImage = (decltype (&XGetImage)) dlsym (x11, "XGetImage");
        destroyImage = (DestroyImage) dlsym (x11, "XDestroyImage");
        defaultRoot = (decltype (&XDefaultRootWindow)) dlsym (x11, "XDefaultRootWindow");
        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr || defaultRoot == nullptr)
            return;
        // The image's own destructor where the library exports none.
        if (destroyImage == nullptr)
            destroyImage = [] (XImage* image) { return image->f.destroy_image (image); };

        Display* d = openDisplay (nullptr);
        if (d == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL" })
            internAtom (d, name, False);
        sync (d, False);
        display = d;

        if (void* xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            using QueryExtension = Bool (*) (Display*, int*, int*, int*, int*);
            auto query = (QueryExtension) dlsym (xtst, "XTestQueryExtension");
            fakeKey = (FakeKey) dlsym (xtst, "XTestFakeKeyEvent");
            fakeButton = (FakeButton) dlsym (xtst, "XTestFakeButtonEvent");
            fakeMotion = (FakeMotion) dlsym (xtst, "XTestFakeMotionEvent");
            int event, error, major, minor;
            xtestPresent = query != nullptr && fakeKey != nullptr && fakeButton != nullptr && fakeMotion != nullptr
                           && keysymToKeycode != nullptr && query (display, &event, &error, &major, &minor);
        }
    }

    static KeySym keySymbol (TestKey which)
    {
        switch (which)
        {
            case TestKey::escape:    return XK_Escape;
            case TestKey::enter:     return XK_Return;
            case TestKey::backspace: return XK_BackSpace;
            case TestKey::numpadAdd: return XK_KP_Add;
            case TestKey::digit5:    return XK_5;
            case TestKey::digit7:    return XK_7;
        }
        return 0;
    }

    void key (KeySym symbol, bool down)
    {
        if (! canFakeInput())
            return;
        fakeKey (display, keysymToKeycode (display, symbol), down ? True : False, CurrentTime);
        sync (display, False);
    }

    using FakeKey = int (*) (Display*, unsigned int, Bool, unsigned long);
    using FakeButton = int (*) (Display*, unsigned int, Bool, unsigned long);
    using FakeMotion = int (*) (Display*, int, int, int, unsigned long);

    pid_t server = 0;
    Display* display = nullptr;
    decltype (&XSync) sync = nullptr;
    decltype (&XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype (&XGetImage) getImage = nullptr;
    using DestroyImage = int (*) (XImage*);
    DestroyImage destroyImage = nullptr;
    decltype (&XDefaultRootWindow) defaultRoot = nullptr;
    FakeKey fakeKey = nullptr;
    FakeButton fakeButton = nullptr;
    FakeMotion fakeMotion = nullptr;
    bool xtestPresent = false;
};

// Opens the connection; call it before the framework opens the display (from
// a namespace-scope initialiser, which runs before main).
inline bool PrepareVirtualDisplay()
{
    return TestDisplay::get().ok();
}

#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#undef CurrentTime
#undef AllPlanes
#undef ZPixmap
#undef KeyPress
#undef KeyRelease
#undef ButtonPress
#undef ButtonRelease
#undef MotionNotify
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Above
#undef Below
#undef Complex
#undef Convex

#endif
