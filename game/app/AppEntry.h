#pragma once

// The host's entry points. On Android JNI_OnLoad and the renderer's native-init
// (Java_com_krv_vesmora_VesmoraRenderer_nativeInit) forward here.
class AppEntry {
public:
    // Name of the notification posted when a lost GL context was re-created.
    static constexpr const char* kComeToForegroundEvent = "event_come_to_foreground";

    // The drawing surface is ready at `width` x `height` pixels, its GL context
    // current. The first call attaches the renderer to that context and launches
    // the game; later calls (a re-created GL context) restore the GL state and
    // leave the scenes alone.
    static void nativeInit(int width, int height);
    static bool isLaunched();
    // Forgets the launch and drops the renderer (tests; the context is the caller's).
    static void resetForTesting();
};
