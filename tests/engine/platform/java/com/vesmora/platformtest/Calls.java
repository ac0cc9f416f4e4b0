package com.vesmora.platformtest;

// Static methods with assorted signatures for the method lookup tests.
public class Calls {
    public static int add(int a, int b) {
        return a + b;
    }

    public static String echo(String s) {
        return s;
    }

    public static String nothing() {
        return null;
    }

    public static void fail() {
        throw new IllegalStateException("thrown on purpose");
    }
}
