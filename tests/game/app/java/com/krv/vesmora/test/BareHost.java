package com.krv.vesmora.test;

// A host activity that offers neither call.
public class BareHost {
    public static int nothing() {
        return 0;
    }
}
