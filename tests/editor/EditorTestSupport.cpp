/*
 * Support routines for tests that drive the editor inside a dialog's blocking modal loop.
 * WhenModal is called before the dialog opens and leaves behind a heap-allocated timer object,
 * which the dialog's own message loop then ticks. That object deletes itself once its dialog has
 * closed or a deadline has passed. Until then it is listed in liveDrivers, from which
 * EndModalDrivers deletes leftovers.
 */
#include "EditorTestSupport.h"

#include "plugin/VmProcessor.h"

#include <algorithm>
#include <chrono>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

std::unique_ptr<VmProcessor> MakeTestProcessor()
{
    // A factory result of another type gives null: the expectation records a failure but does not
    // stop the test, so callers check the pointer.
    auto* processor = dynamic_cast<VmProcessor*> (createPluginFilter());
    EXPECT_NE (processor, nullptr);
    return std::unique_ptr<VmProcessor> (processor);
}

namespace
{
class ModalDriver;

// The drivers still at work. A dialog's loop usually returns before its
// driver's next tick sees it closed, so what a test leaves is ended with the
// test (EndModalDrivers).
std::vector<ModalDriver*>& liveDrivers()
{
    static std::vector<ModalDriver*> drivers;
    return drivers;
}

// Polls for the modal component, drives it, and then watches that it ends:
// one still open timeoutMs later is ended with -1 and reported, so a test
// whose dialog does not close fails instead of hanging.
class ModalDriver : private juce::Timer
{
public:
    // depth is the modal count at construction, so create the driver before its dialog: with one
    // dialog already showing, it waits for a count of two.
    ModalDriver (std::function<void (juce::Component&)> d, int timeoutMs)
        : driver (std::move (d)),
          depth (juce::ModalComponentManager::getInstance()->getNumModalComponents()),
          timeout (std::chrono::milliseconds (timeoutMs)),
          deadline (Clock::now() + timeout)
    {
        liveDrivers().push_back (this);
        startTimer (10);
    }

    ~ModalDriver() override
    {
        // Unlisting here covers both self-deletion and EndModalDrivers, so the list holds no
        // dangling pointers.
        auto& drivers = liveDrivers();
        drivers.erase (std::remove (drivers.begin(), drivers.end(), this), drivers.end());
    }

private:
    void timerCallback() override
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        if (! hasDriven)
        {
            if (manager->getNumModalComponents() > depth)
            {
                if (auto* modal = manager->getModalComponent (0))
                {
                    driven = modal;
                    // Set before the call, so a tick arriving while driver runs a nested message
                    // loop does not drive the dialog twice.
                    hasDriven = true;
                    // Closing gets a full timeout of its own: with 60000 ms, a dialog driven at 50
                    // s has until 110 s.
                    deadline = Clock::now() + timeout;
                    driver (*modal);
                    return;
                }
            }
            if (Clock::now() >= deadline)
            {
                ADD_FAILURE() << "no modal dialog appeared";
                delete this;
            }
            return;
        }

        // The pointer turns null if the dialog is deleted. Passing false counts a dialog covered
        // by another modal one as still open.
        if (driven == nullptr || ! driven->isCurrentlyModal (false))
        {
            delete this;
            return;
        }
        if (Clock::now() >= deadline)
        {
            ADD_FAILURE() << "the modal dialog did not close";
            driven->exitModalState (-1);
            delete this;
        }
    }

    using Clock = std::chrono::steady_clock;

    std::function<void (juce::Component&)> driver;
    const int depth;
    const Clock::duration timeout;
    Clock::time_point deadline;
    juce::Component::SafePointer<juce::Component> driven;
    bool hasDriven = false;
};
}

void WhenModal (std::function<void (juce::Component& modal)> driver, int timeoutMs)
{
    new ModalDriver (std::move (driver), timeoutMs);
}

void EndModalDrivers()
{
    // The destructor shortens the list, which ends this loop.
    while (! liveDrivers().empty())
        delete liveDrivers().back();
}

void ClickButton (juce::Component& root, const juce::String& nameOrId)
{
    if (auto* button = FindChild<juce::Button> (root, nameOrId))
        button->triggerClick();
    else
        ADD_FAILURE() << "no button " << nameOrId;
}

bool PressKey (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the window is not on the desktop";
        return false;
    }
    // Also false when nothing used the key.
    return peer->handleKeyPress (key);
}

void SaveSnapshot (juce::Component& component, const juce::String& fileName)
{
    const juce::String folder = juce::SystemStats::getEnvironmentVariable ("TARVEX_EDITOR_SNAPSHOTS", {});
    if (folder.isEmpty())
        return;
    const juce::Image image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const juce::File file = juce::File (folder).getChildFile (fileName);
    // FileOutputStream appends to an existing file, so an old snapshot must go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
