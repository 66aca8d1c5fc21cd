// The editor view and the host's run loop on Linux, met through the raw VST3
// interfaces: the view registers the module's event handler with the run loop
// its frame offers, the host serves it, and whichever way the host closes the
// view (its frame taken away before removed(), or the view released while
// still attached) and whatever one unregisterEventHandler call takes back (one
// descriptor's entry or all of the handler's), nothing of the module stays in
// the loop, and the module keeps no reference to the host's loop or frame
// after it is unloaded.
#include "PluginTestSupport.h"

#include "tests/common/EventLoop.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <vector>

// Last: it removes the X headers' macros again.
#include "tests/editor/VirtualDisplay.h"

namespace
{
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::uint32;
using Steinberg::Linux::FileDescriptor;
using Steinberg::Linux::IEventHandler;
using Steinberg::Linux::ITimerHandler;

// Before main, so that the framework finds the atoms when it opens the display.
const bool displayPrepared = PrepareVirtualDisplay();

// A reference count for an object the test owns: it starts with the test's
// own reference and release() never deletes.
class CountedReferences
{
public:
    uint32 add() { return (uint32) ++count; }
    uint32 drop() { return (uint32) --count; }
    uint32 now() const { return (uint32) count.load(); }

private:
    std::atomic<int> count { 1 };
};

// What one unregisterEventHandler call of the host takes back.
enum class Unregistering
{
    oneEntryPerCall,    // the first entry holding the handler, as some hosts' loops do
    allEntriesPerCall,  // every descriptor of the handler
};

const char* NameOf (Unregistering mode)
{
    return mode == Unregistering::oneEntryPerCall ? "OneEntryPerCall" : "AllEntriesPerCall";
}

void PrintTo (Unregistering mode, std::ostream* out)
{
    *out << NameOf (mode);
}

// The host's run loop: it keeps a reference to each handler while it is
// registered, as hosts do, and serves the registered descriptors and timers.
// Whatever is still registered when the test ends is left alone: its code
// may be gone with the module.
class HostRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    explicit HostRunLoop (Unregistering mode) : unregistering (mode) {}

    tresult PLUGIN_API registerEventHandler (IEventHandler* handler, FileDescriptor fd) override
    {
        if (handler == nullptr || fd < 0)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (IEventHandler* handler) override
    {
        if (unregistering == Unregistering::allEntriesPerCall)
            return removeAll (handlers, handler);
        const auto entry = std::find_if (handlers.begin(), handlers.end(),
                                         [handler] (const Registration& r) { return r.handler == handler; });
        if (entry == handlers.end())
            return Steinberg::kResultFalse;
        handlers.erase (entry);
        handler->release();
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        timers.push_back ({ handler, (juce::uint32) milliseconds, juce::Time::getMillisecondCounter() });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (ITimerHandler* handler) override
    {
        return removeAll (timers, handler);
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, IRunLoop::iid))
        {
            addRef();
            *obj = static_cast<IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.drop(); }

    // For about ms milliseconds: waits for the registered descriptors and
    // calls the handlers of those that are readable, fires the timers that
    // are due, and runs the test program's own event loop in between.
    void serve (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            std::vector<pollfd> fds;
            for (const auto& r : handlers)
                fds.push_back ({ r.fd, POLLIN, 0 });
            if (! fds.empty() && poll (fds.data(), (nfds_t) fds.size(), 2) > 0)
            {
                // A handler may change the registrations while it runs.
                const auto snapshot = handlers;
                for (size_t i = 0; i < fds.size(); ++i)
                    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (snapshot[i]))
                        snapshot[i].handler->onFDIsSet (snapshot[i].fd);
            }

            const auto now = juce::Time::getMillisecondCounter();
            const auto dueTimers = timers;
            for (const auto& t : dueTimers)
                if (now - t.lastFired >= t.intervalMs && fireTimer (t.handler, now))
                    t.handler->onTimer();

            RunEventLoopFor (1);
        }
    }

    size_t registeredDescriptors() const { return handlers.size(); }
    size_t registeredTimers() const { return timers.size(); }
    uint32 referenceCount() const { return references.now(); }

private:
    struct Registration
    {
        IEventHandler* handler;
        FileDescriptor fd;
        bool operator== (const Registration& other) const { return handler == other.handler && fd == other.fd; }
    };

    struct Timer
    {
        ITimerHandler* handler;
        juce::uint32 intervalMs;
        juce::uint32 lastFired;
    };

    // Takes every entry of handler out of entries and gives back the
    // reference each one held.
    template <class Entry, class Handler>
    static tresult removeAll (std::vector<Entry>& entries, Handler* handler)
    {
        const auto first = std::stable_partition (entries.begin(), entries.end(),
                                                  [handler] (const Entry& e) { return e.handler != handler; });
        const auto count = std::distance (first, entries.end());
        entries.erase (first, entries.end());
        for (auto i = count; i > 0; --i)
            handler->release();
        return count > 0 ? kResultTrue : Steinberg::kInvalidArgument;
    }

    bool isRegistered (const Registration& r) const
    {
        return std::find (handlers.begin(), handlers.end(), r) != handlers.end();
    }

    // True when handler is still registered; its time of firing becomes now.
    bool fireTimer (ITimerHandler* handler, juce::uint32 now)
    {
        for (auto& t : timers)
            if (t.handler == handler)
            {
                t.lastFired = now;
                return true;
            }
        return false;
    }

    const Unregistering unregistering;
    std::vector<Registration> handlers;
    std::vector<Timer> timers;
    CountedReferences references;
};

// A host's editor window: a window on the test display that the view is
// attached to, resized as the view asks, with the frame that hands out the
// host's run loop.
class HostWindow final : public Steinberg::IPlugFrame
{
public:
    explicit HostWindow (HostRunLoop& runLoop) : loop (runLoop)
    {
        window.setSize (400, 300);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    // The X window id, as IPlugView::attached takes it.
    void* parent() const { return window.getWindowHandle(); }

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        window.setSize (newSize->getWidth(), newSize->getHeight());
        return view->onSize (newSize);
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
        {
            addRef();
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        // The frame offers the host's one run loop, shared by all its windows.
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::IRunLoop::iid))
            return loop.queryInterface (iid, obj);
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.drop(); }

    uint32 referenceCount() const { return references.now(); }

private:
    HostRunLoop& loop;
    juce::Component window;
    CountedReferences references;
};

// One instance of the plug-in as a host makes it: the component and its
// controller from the factory, initialised and connected both ways, so that
// the controller finds the processor. The destructor disconnects,
// terminates and releases them.
class HostedInstance
{
public:
    explicit HostedInstance (Steinberg::IPluginFactory& factory)
    {
        Steinberg::PClassInfo info;
        if (factory.getClassInfo (0, &info) != kResultOk)
            return;
        if (factory.createInstance (info.cid, Steinberg::Vst::IComponent::iid, (void**) &component) != kResultOk
            || component == nullptr || component->initialize (nullptr) != kResultOk)
            return;

        Steinberg::TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk)
            return;
        if (factory.createInstance (controllerId, Steinberg::Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return;

        componentPoint = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> (component);
        controllerPoint = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;
    }

    ~HostedInstance()
    {
        if (connected)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        componentPoint = nullptr;
        controllerPoint = nullptr;
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool ok() const { return connected; }

    // A new editor view, with the caller's reference; null when refused.
    Steinberg::IPtr<Steinberg::IPlugView> createEditor()
    {
        return Steinberg::owned (controller->createView (Steinberg::Vst::ViewType::kEditor));
    }

    HostedInstance (const HostedInstance&) = delete;
    HostedInstance& operator= (const HostedInstance&) = delete;

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool connected = false;
};

// Gives view its frame, attaches it to the window and serves the host's
// loop for a while, as a host opening an editor does.
void openEditor (Steinberg::IPlugView& view, HostWindow& window, HostRunLoop& loop)
{
    ASSERT_EQ (view.isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID), kResultTrue);
    ASSERT_EQ (view.setFrame (&window), kResultTrue);
    ASSERT_EQ (view.attached (window.parent(), Steinberg::kPlatformTypeX11EmbedWindowID), kResultTrue);
    loop.serve (500);
    ASSERT_GT (loop.registeredDescriptors(), 0u) << "the view registered nothing with the host's run loop";
}

// The order of hosts that close an editor by taking its frame away first.
void closeEditorFrameFirst (Steinberg::IPlugView& view)
{
    EXPECT_EQ (view.setFrame (nullptr), kResultTrue);
    EXPECT_EQ (view.removed(), kResultTrue);
}

class EditorRunLoop : public testing::TestWithParam<Unregistering>
{
protected:
    void SetUp() override
    {
        if (! displayPrepared)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE (TarvexModuleBinary().existsAsFile()) << "no module in " << TarvexBundle().getFullPathName();
        firstWindow = std::make_unique<HostWindow> (loop);
        secondWindow = std::make_unique<HostWindow> (loop);
        module = std::make_unique<Vst3Module> (TarvexModuleBinary());
        ASSERT_NE (module->factory(), nullptr) << module->error();
    }

    // Unloads the module; afterwards nothing of it may be left in the loop
    // and no reference to the host's objects held.
    void unloadAndCheckNothingIsLeft()
    {
        module.reset();
        EXPECT_EQ (loop.registeredDescriptors(), 0u) << "handlers of the unloaded module are in the host's run loop";
        EXPECT_EQ (loop.registeredTimers(), 0u) << "timers of the unloaded module are in the host's run loop";
        EXPECT_EQ (loop.referenceCount(), 1u) << "references to the host's run loop were never released";
        EXPECT_EQ (firstWindow->referenceCount(), 1u);
        EXPECT_EQ (secondWindow->referenceCount(), 1u);
    }

    // Declared before the module: they outlive it.
    HostRunLoop loop { GetParam() };
    std::unique_ptr<HostWindow> firstWindow, secondWindow;
    std::unique_ptr<Vst3Module> module;
};
}

TEST_P (EditorRunLoop, EditorClosedAfterItsFrameWasTakenAwayLeavesTheLoop)
{
    {
        HostedInstance instance (*module->factory());
        ASSERT_TRUE (instance.ok());
        auto view = instance.createEditor();
        ASSERT_TRUE (view != nullptr);
        openEditor (*view, *firstWindow, loop);
        if (HasFatalFailure())
            return;

        closeEditorFrameFirst (*view);
        EXPECT_EQ (loop.registeredDescriptors(), 0u) << "the closed editor is still in the host's run loop";
        // The host's loop goes on; the closed editor is not called from it.
        loop.serve (100);
        view = nullptr;
        EXPECT_EQ (loop.registeredDescriptors(), 0u);
    }
    unloadAndCheckNothingIsLeft();
}

TEST_P (EditorRunLoop, EditorReleasedWhileAttachedLeavesTheLoopToTheOtherEditor)
{
    {
        HostedInstance first (*module->factory());
        HostedInstance second (*module->factory());
        ASSERT_TRUE (first.ok());
        ASSERT_TRUE (second.ok());
        auto firstView = first.createEditor();
        auto secondView = second.createEditor();
        ASSERT_TRUE (firstView != nullptr);
        ASSERT_TRUE (secondView != nullptr);
        openEditor (*firstView, *firstWindow, loop);
        if (HasFatalFailure())
            return;
        openEditor (*secondView, *secondWindow, loop);
        if (HasFatalFailure())
            return;

        // Released without removed(): the other editor is still open and
        // must stay served by the same loop.
        firstView = nullptr;
        EXPECT_GT (loop.registeredDescriptors(), 0u) << "the open editor is no longer served by the host's run loop";
        loop.serve (200);

        closeEditorFrameFirst (*secondView);
        EXPECT_EQ (loop.registeredDescriptors(), 0u)
            << "with both editors closed, the module is still in the host's run loop";
        secondView = nullptr;
    }
    unloadAndCheckNothingIsLeft();
}

INSTANTIATE_TEST_SUITE_P (HostLoops, EditorRunLoop,
                          testing::Values (Unregistering::oneEntryPerCall, Unregistering::allEntriesPerCall),
                          [] (const testing::TestParamInfo<Unregistering>& info) { return NameOf (info.param); });
