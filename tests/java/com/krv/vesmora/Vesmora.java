package com.krv.vesmora;

// Stand-in for the host activity: records what the native side asked of it.
public class Vesmora {
    private static String lastVideo = null;
    private static int videoCalls = 0;

    public static void playVideo(String path) {
        lastVideo = path;
        videoCalls++;
    }

    public static String getMyUUID() {
        return "3f2c9a4e-uuid-\u00e9";
    }

    public static String lastVideo() {
        return lastVideo;
    }

    public static int videoCalls() {
        return videoCalls;
    }
}
