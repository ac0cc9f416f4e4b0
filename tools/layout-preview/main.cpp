// Renders designer layout files (*.ExportJson) to 640x960 PNGs, optionally
// outlining every widget with its name. See docs/designer-ui.md.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Window.h"
#include "engine/ui/LayoutParser.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string resources = "resources";
    std::string out = "layout-preview-out";
    std::vector<std::string> sheets;
    std::vector<std::string> inputs;
    bool outline = false;
};

void usage() {
    std::fprintf(stderr,
                 "usage: layout-preview [--resources DIR] [--out DIR] [--sheet FILE.plist]... [--outline]\n"
                 "                      FILE_OR_FOLDER...\n"
                 "Renders each layout (a folder: every *.ExportJson below it) to DIR/<name>.png at 640x960.\n"
                 "--outline draws every widget's rectangle and name. The widget tree is printed to stdout.\n");
}

// Fills o from the command line; options and inputs may be mixed in any order. Returns false for a
// help request, an unknown option, an option without its value or a line without inputs, and main
// then prints the usage text and exits with 2.
bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves the loop index onto it, so that
        // it is not read again as an input. With "--out pics", i moves to "pics" and the loop goes
        // on behind it.
        auto value = [&](std::string& dst) {
            if (i + 1 >= argc) return false;
            dst = argv[++i];
            return true;
        };
        if (a == "--outline") {
            o.outline = true;
        } else if (a == "--resources") {
            if (!value(o.resources)) return false;
        } else if (a == "--out") {
            if (!value(o.out)) return false;
        } else if (a == "--sheet") {
            std::string s;
            if (!value(s)) return false;
            o.sheets.push_back(s);
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    return !o.inputs.empty();
}

// Draws a frame around every widget of a tree and keeps a name label per widget.
class Outline : public ve::Node {
public:
    static Outline* create(ve::Widget* root) { return ve::createAutoreleased<Outline>(root); }
    // The widgets are gathered once, so the tree has to be complete and already placed in its
    // scene. Plain pointers to them are kept, which ties this node to the lifetime of that tree;
    // renderOne puts both into the same scene.
    bool init(ve::Widget* root) {
        root_ = root;
        collect(root, 0);
        return true;
    }
    // The transform passed in is not used: each frame is drawn with the widget's own world
    // transform, read anew on every draw.
    void draw(ve::Renderer* renderer, const ve::AffineTransform&) override {
        auto* gl = dynamic_cast<ve::GLRenderer*>(renderer);
        if (!gl) return;
        for (const Item& it : items_) {
            ve::AffineTransform t = it.widget->getNodeToWorldTransform();
            const ve::Size& s = it.widget->getContentSize();
            // These are the lengths of the transformed x and y axes, that is, the scale in each
            // direction even under rotation. The lower bound avoids a division by zero for widgets
            // scaled to nothing.
            float sx = std::max(0.01f, std::hypot(t.a, t.b)), sy = std::max(0.01f, std::hypot(t.c, t.d));
            // Undoes the scale so that lines look equally thick on every widget. At scale 2 the
            // local width is 0.75, which is drawn as 1.5.
            float lx = 1.5f / sx, ly = 1.5f / sy;
            // Colours repeat every four levels of depth; hidden widgets are outlined in grey.
            ve::Color4F c = it.shown ? kColors[it.depth % 4] : ve::Color4F{0.6f, 0.6f, 0.6f, 0.7f};
            gl->drawSolidRect(ve::Rect(0, 0, s.width, ly), t, c);
            gl->drawSolidRect(ve::Rect(0, s.height - ly, s.width, ly), t, c);
            gl->drawSolidRect(ve::Rect(0, 0, lx, s.height), t, c);
            gl->drawSolidRect(ve::Rect(s.width - lx, 0, lx, s.height), t, c);
        }
    }

private:
    struct Item {
        ve::Widget* widget;
        int depth;
        bool shown;
    };
    static constexpr ve::Color4F kColors[4] = {
        {1, 0.2f, 0.2f, 0.9f}, {0.2f, 1, 0.2f, 0.9f}, {0.3f, 0.6f, 1, 0.9f}, {1, 0.9f, 0.1f, 0.9f}};

    // A visible widget inside a hidden parent does not show, so the whole chain of parents has to
    // be visible.
    static bool shown(const ve::Node* n) {
        for (; n; n = n->getParent())
            if (!n->isVisible()) return false;
        return true;
    }

    // Lists a parent before its children, so inner frames are drawn over outer ones. Children that
    // are not widgets are passed over together with everything below them.
    void collect(ve::Widget* w, int depth) {
        bool vis = shown(w);
        items_.push_back({w, depth, vis});
        // Two units inside the widget's upper left corner. The label is a child of this node and
        // not of the widget, so it needs the world position and is neither scaled nor hidden along
        // with the widget.
        ve::Vec2 corner = w->convertToWorldSpace(ve::Vec2(2, w->getContentSize().height - 2));
        auto* name = ve::Label::create(w->getName() + (vis ? "" : " (hidden)"), "", 12);
        if (name) {
            name->setAnchorPoint(ve::Vec2(0, 1));
            name->setPosition(corner);
            name->setColor(vis ? ve::Color3B{255, 255, 255} : ve::Color3B{170, 170, 170});
            name->enableShadow(ve::Size(1, -1), 1.0f);
            addChild(name);
        }
        for (ve::Node* c : w->getChildren())
            if (auto* cw = dynamic_cast<ve::Widget*>(c)) collect(cw, depth + 1);
    }

    ve::Widget* root_ = nullptr;
    std::vector<Item> items_;
};

// Prints one line per widget, indented by two spaces for each level: the * in the format takes
// depth * 2 as the width of an empty string. Here "hidden" reflects the widget's own flag, while
// the outline also looks at its parents.
void printTree(const ve::Widget* w, int depth) {
    const ve::Vec2& p = w->getPosition();
    const ve::Size& s = w->getContentSize();
    std::printf("%*s%s \"%s\" pos (%g, %g) size (%g, %g)%s%s%s\n", depth * 2, "", w->getTypeName(),
                w->getName().c_str(), p.x, p.y, s.width, s.height, w->isVisible() ? "" : " hidden",
                w->isEnabled() ? "" : " disabled", w->isTouchEnabled() ? " touch" : "");
    for (const ve::Node* c : w->getChildren())
        if (auto* cw = dynamic_cast<const ve::Widget*>(c)) printTree(cw, depth + 1);
}

// Replaces each folder by the layout files below it and passes other names on unchanged, so that
// renderOne can look them up or report them missing. The order of the command line is kept.
std::vector<std::string> collectInputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& in : inputs) {
        std::error_code ec;
        if (fs::is_directory(in, ec)) {
            std::vector<std::string> found;
            // Uses the forms that report through ec, so a folder that cannot be read ends its own
            // walk.
            for (auto it = fs::recursive_directory_iterator(in, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file() && it->path().extension() == ".ExportJson") found.push_back(it->path().string());
            // Directory order is not specified; sorting gives the same output order on each run.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(in);
        }
    }
    return files;
}

enum class Result { Rendered, Skipped, Failed };

// Turns one input into a PNG: find and read the file, build the widget tree, print it, show it in
// a scene and save the window's picture. Problems are printed and returned as a result, so main
// can go on with the next input.
Result renderOne(const std::string& input, const Options& o, ve::Window& window) {
    auto* fu = ve::FileUtils::getInstance();
    std::error_code ec;
    // A file reachable from the working directory wins; otherwise the name is looked up in the
    // search paths. The absolute form gives a full parent folder to add as a search path below.
    std::string path = fs::is_regular_file(input, ec) ? fs::absolute(input).string() : fu->fullPathForFilename(input);
    std::string text;
    if (path.empty() || !fu->getFileData(path, text)) {
        std::printf("%s: FAILED (not found)\n", input.c_str());
        return Result::Failed;
    }
    // A folder may hold other files with the same extension. Testing for the marker before parsing
    // lets them count as skipped and not as failed.
    if (text.find("\"vesmora-layout\"") == std::string::npos) {
        std::printf("%s: skipped (not a layout file)\n", input.c_str());
        return Result::Skipped;
    }
    // Pictures lying next to the layout resolve too, ahead of the game's folders.
    std::vector<std::string> savedPaths = fu->getSearchPaths();
    fu->addSearchPath(fs::path(path).parent_path().string(), true);
    // Puts the search paths back on every way out of the function, including the early returns, so
    // that pictures beside one layout are not picked up by the next.
    struct Restore {
        ve::FileUtils* fu;
        std::vector<std::string> paths;
        ~Restore() { fu->setSearchPaths(paths); }
    } restore{fu, savedPaths};

    ve::LayoutDocument doc;
    if (!ve::LayoutParser::parse(text, input, doc)) {
        std::printf("%s: FAILED (see the log line above)\n", input.c_str());
        return Result::Failed;
    }
    ve::Widget* root = ve::LayoutReader::build(doc);
    if (!root) {
        std::printf("%s: FAILED (no tree)\n", input.c_str());
        return Result::Failed;
    }
    std::printf("%s:\n", input.c_str());
    printTree(root, 1);

    auto* director = ve::Director::getInstance();
    auto* scene = ve::Scene::create();
    auto* group = ve::TouchGroup::create();
    // The root has to hang in the scene before the outline is created, because the outline reads
    // world positions and the visibility of parents at that moment.
    group->addWidget(root);
    scene->addChild(group);
    // The order 1 puts frames and names above the layout.
    if (o.outline) scene->addChild(Outline::create(root), 1);
    // The first layout starts the director; later ones take the place of the scene before them.
    if (director->getRunningScene()) director->replaceScene(scene);
    else director->runWithScene(scene);
    // The first frame switches scenes and uploads textures; the second is the picture.
    director->step(0);
    director->step(0);

    // Takes just the file name of the input, so menus/Home.ExportJson is written as Home.png
    // directly in the output folder.
    std::string png = (fs::path(o.out) / fs::path(input).filename().replace_extension(".png")).string();
    if (!window.saveScreenshot(png)) {
        std::printf("%s: FAILED (cannot write %s)\n", input.c_str(), png.c_str());
        return Result::Failed;
    }
    std::printf("  -> %s\n", png.c_str());
    return Result::Rendered;
}

}  // namespace

// Exits with 2 for wrong usage, with 1 if no window opens or an input fails, and otherwise with 0.
// Skipped files do not count as failures.
int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage();
        return 2;
    }
    auto* fu = ve::FileUtils::getInstance();
    std::error_code rootEc;
    fu->setResourceRoot(fs::absolute(o.resources, rootEc).string());
    // Folders below the resource root in which pictures, fonts and layouts are looked up.
    // renderOne puts the folder of the current layout in front of them for a while.
    fu->setSearchPaths({"Resources", "LayoutRes", "GameAnimation", "GameConfig", "GameFont", "GameFrame",
                        "GameSound", "GameTexture", "MaJiang", "Video"});
    std::error_code ec;
    fs::create_directories(o.out, ec);

    // Rendering needs a window and its renderer even though nothing is shown on screen.
    auto window = ve::Window::open(ve::Window::Options{.title = "layout-preview", .hidden = true});
    if (!window) return 1;
    ve::Director::getInstance()->setRenderer(window->getRenderer());
    // Sheets are loaded ahead of the layouts, so that their frames are already in the cache when a
    // layout is built.
    for (const std::string& s : o.sheets) ve::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(s);

    int failed = 0, rendered = 0, skipped = 0;
    for (const std::string& f : collectInputs(o.inputs)) {
        switch (renderOne(f, o, *window)) {
            case Result::Rendered: ++rendered; break;
            case Result::Skipped: ++skipped; break;
            case Result::Failed: ++failed; break;
        }
    }
    // Lets go of the scenes while the renderer still exists, then detaches it, so the director
    // keeps no pointer to it when the window is destroyed at the end of main.
    ve::Director::getInstance()->reset();
    ve::Director::getInstance()->setRenderer(nullptr);
    std::printf("%d rendered, %d skipped, %d failed\n", rendered, skipped, failed);
    return failed ? 1 : 0;
}
