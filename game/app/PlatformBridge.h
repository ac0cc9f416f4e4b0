#pragma once

#include <string>

// The two calls into the Java host activity. Without a Java VM (the desktop)
// they go to the engine's desktop host instead.

// The Java host class, in JNI form.
constexpr const char* kVesmoraHostClass = "com/krv/vesmora/Vesmora";

// Plays the file of the same name as the last segment of `path` from the
// writable folder. A last segment that is empty, "." or ".." plays nothing.
void Platform_PlayVideo(const char* path);
// A stable device identifier; "" when the host has none.
std::string Platform_GetGUID();

namespace platform_bridge {
// The writable folder followed by the last '/'-separated segment of `path`;
// "" when that segment is empty, "." or "..".
std::string videoPathInWritableFolder(const std::string& path);
// True when a Java VM was handed over (JNI_OnLoad); always false in a build without JNI.
bool hasJavaVM();
// The JNI calls against any host class (tests use classes that lack a method).
// False when there is no Java VM or the method is missing.
bool playVideoWithClass(const char* className, const std::string& fullPath);
bool getGUIDWithClass(const char* className, std::string& guid);
}  // namespace platform_bridge
