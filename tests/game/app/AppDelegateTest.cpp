/*
 * Calls the app's launch, background and foreground entry points by hand, then checks what reached
 * the director, the scene manager and the audio recorder. A scene set during launch is running
 * only after the director's next step, so tests step once before asking for it. Order between
 * audio and notification is tested with a listener that samples the recorder at the moment of the
 * post. The director, the notification centre and AppEntry are shared by the whole process, so
 * each test has to leave them as the next one expects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../GameStage.h"
#include "app/AppDelegate.h"
#include "app/AppEntry.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/NotificationCenter.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "engine/render/GLContextState.h"
#include "ui/CommonFunction.h"

namespace {

// Hears "activeAgain" and notes what the audio had been told by then.
class Listener : public ve::Node {
public:
    static Listener* create() { return ve::createAutoreleased<Listener>(); }
    // Takes its readings inside the callback, so they hold only what happened before the post;
    // read after the foreground call had returned, they could not tell which came first. The cast
    // is unchecked and needs the current backend to be a RecordingAudioBackend.
    void onActiveAgain(ve::Ref* object) {
        ++posts;
        objectWasNull = object == nullptr;
        auto* rec = static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
        musicResumed = rec->count("resumeBackgroundMusic");
        effectsResumed = rec->count("resumeAllEffects");
        animatingAtPost = ve::Director::getInstance()->isAnimating();
    }
    int posts = 0;
    bool objectWasNull = false;
    size_t musicResumed = 0, effectsResumed = 0;
    bool animatingAtPost = false;
};

class AppDelegateTest : public gametest::GameStage {
protected:
    // A test may end while the app is in the background, so animation is started again before the
    // stage is torn down. AppEntry keeps static state and is reset too, or a later nativeInit
    // would count as a second launch.
    void TearDown() override {
        ve::Director::getInstance()->startAnimation();
        GameStage::TearDown();
        AppEntry::resetForTesting();
    }
    static ve::RecordingAudioBackend* recorder() { return audio(); }
};

}  // namespace

TEST_F(AppDelegateTest, LaunchSetsPathsResolutionAndRunsTheLoginScene) {
    AppDelegate app;
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    // The file utilities keep folders with a trailing '/'.
    const std::vector<std::string> expected = {"Resources/", "LayoutRes/", "GameAnimation/", "GameConfig/",
                                               "GameFont/",  "GameFrame/", "GameSound/",     "GameTexture/",
                                               "MaJiang/",   "Video/"};
    // Whole vectors are compared, so the order and number of the folders matter as well as their
    // names.
    EXPECT_EQ(ve::FileUtils::getInstance()->getSearchPaths(), expected);
    ve::Director* d = ve::Director::getInstance();
    EXPECT_EQ(d->getDesignResolutionSize().width, 640);
    EXPECT_EQ(d->getDesignResolutionSize().height, 960);
    // The scene manager records the id at once; the director has the scene only after the step
    // below.
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_LOGIN);
    d->step(1.0f / 60);
    EXPECT_NE(d->getRunningScene(), nullptr);
    EXPECT_EQ(d->getRunningScene(), CSceneManager::getInstance()->getRunningScene());
}

TEST_F(AppDelegateTest, BackgroundPausesAndEachReturnPostsActiveAgainOnceAfterAudio) {
    AppDelegate app;
    ve::RefPtr<Listener> listener(Listener::create());
    ve::NotificationCenter::getInstance()->addObserver(listener.get(), &Listener::onActiveAgain,
                                                       "activeAgain");

    ve::Audio::getInstance()->playBackgroundMusic("music.ogg", true);
    app.applicationDidEnterBackground();
    EXPECT_FALSE(ve::Director::getInstance()->isAnimating());
    EXPECT_EQ(recorder()->count("pauseBackgroundMusic"), 1u);
    EXPECT_EQ(recorder()->count("pauseAllEffects"), 1u);
    // Going to the background must not post; only the return does.
    EXPECT_EQ(listener->posts, 0);

    app.applicationWillEnterForeground();
    EXPECT_TRUE(ve::Director::getInstance()->isAnimating());
    EXPECT_EQ(listener->posts, 1);
    EXPECT_TRUE(listener->objectWasNull);
    EXPECT_EQ(listener->musicResumed, 1u);  // the audio was resumed before the post
    EXPECT_EQ(listener->effectsResumed, 1u);
    EXPECT_TRUE(listener->animatingAtPost);

    app.applicationDidEnterBackground();
    app.applicationWillEnterForeground();
    // The recorder's counts add up over the test, so 2 after the second round trip means one
    // resume and one post for each return.
    EXPECT_EQ(listener->posts, 2);
    EXPECT_EQ(listener->musicResumed, 2u);
    // The notification centre outlives the test, so the observer is withdrawn while the listener
    // still exists.
    ve::NotificationCenter::getInstance()->removeAllObservers(listener.get());
}

TEST_F(AppDelegateTest, NativeInitLaunchesOnceThenLeavesScenesAlone) {
    ve::RefPtr<Listener> listener(Listener::create());
    int restored = 0;
    // The lambda writes to a local variable through a reference, so it must be unregistered before
    // the test returns. The listener serves only as the target by which removeAllObservers finds
    // it.
    ve::NotificationCenter::getInstance()->addObserver(
        listener.get(),
        ve::Callback<ve::Ref*>::function([&](ve::Ref*) { ++restored; }, listener.get(), "restore"),
        AppEntry::kComeToForegroundEvent, nullptr);

    AppEntry::nativeInit(720, 1280);
    EXPECT_TRUE(AppEntry::isLaunched());
    EXPECT_EQ(ve::Director::getInstance()->getFrameSize().width, 720);
    EXPECT_EQ(ve::Director::getInstance()->getFrameSize().height, 1280);
    ve::Director::getInstance()->step(1.0f / 60);
    ve::Scene* first = ve::Director::getInstance()->getRunningScene();
    ASSERT_NE(first, nullptr);
    // The first init is a launch, not a return, so the restore event must not have been sent.
    EXPECT_EQ(restored, 0);

    AppEntry::nativeInit(720, 1280);  // the GL context was re-created
    ve::Director::getInstance()->step(1.0f / 60);
    // The pointers are compared, so a newly built login scene would fail here even if it looked
    // the same.
    EXPECT_EQ(ve::Director::getInstance()->getRunningScene(), first);
    EXPECT_EQ(restored, 1);
    // The generation is process-wide and AppEntryJniTest refuses to start unless it is 0, hence
    // the contextDestroyed call that follows.
    EXPECT_NE(ve::GLContextState::generation(), 0u);  // GL names of the old context are void
    ve::GLContextState::contextDestroyed();           // no real context behind it here
    ve::NotificationCenter::getInstance()->removeAllObservers(listener.get());
}

TEST_F(AppDelegateTest, ButtonMusicPlaysTheButtonEffectOnce) {
    CommonFunction::playBttonMusic();
    ASSERT_EQ(recorder()->count("playEffect", "effect_button.ogg"), 1u);
    // The count asserted above guarantees one playEffect entry, so the check on looping cannot
    // pass merely because nothing matched.
    for (const auto& c : recorder()->calls()) {
        if (c.op == "playEffect") {
            EXPECT_FALSE(c.loop);
        }
    }
}
