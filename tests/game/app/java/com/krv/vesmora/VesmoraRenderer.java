package com.krv.vesmora;

// Test stand-in for the host's GL renderer: its surface callback calls the
// library's native-init, as the host does once its GL context is current.
public class VesmoraRenderer {
    private native void nativeInit(int width, int height);

    public static void onSurfaceCreated(int width, int height) {
        new VesmoraRenderer().nativeInit(width, height);
    }
}
