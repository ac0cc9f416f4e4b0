package com.krv.vesmora;

// Test stand-in for the host activity: remembers the videos it was asked to play.
public class Vesmora {
    private static String lastVideo = null;
    private static int videoCalls = 0;

    public static void playVideo(String path) {
        lastVideo = path;
        videoCalls++;
    }

    public static String getMyUUID() {
        return "5b1d0c7e-test-device";
    }

    public static String lastVideo() {
        return lastVideo;
    }

    public static int videoCalls() {
        return videoCalls;
    }
}
