/*
 * Runs a paged tutorial overlay: a fixed frame stays up while the widget inside m_page is swapped.
 * A finished tap advances the page counter, and onShowCurPage either loads the page of that number
 * or, past the last one, removes the layer and fires the callback. showTiles then walks the loaded
 * page and puts Card sprites on its marker widgets.
 */
#include "mahjong/CMajiangGuideLayer.h"

#include <cstdio>
#include <string>

#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "mahjong/Card.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"

CMajiangGuideLayer* CMajiangGuideLayer::create(ve::Ref* target, const ve::Callback<>& callback) {
    return ve::createAutoreleased<CMajiangGuideLayer>(target, callback);
}

bool CMajiangGuideLayer::init(ve::Ref* target, const ve::Callback<>& callback) {
    if (!ve::Layer::init()) return false;
    setName("CMajiangGuideLayer");  // found by QA scripts
    m_pageCount = kPageCount;
    m_curPage = 1;
    m_target = target;
    m_callback = callback;
    ve::TouchGroup* frame = CUiHelper::loadUi("LayoutRes/VesmoraProject_31.ExportJson");
    addChild(frame);
    m_page = ve::TouchGroup::create();
    addChild(m_page);
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    // Must come last: it loads page 1 at once and needs m_page and the counter in place.
    onShowCurPage();
    return true;
}

void CMajiangGuideLayer::onShowCurPage() {
    if (m_curPage > m_pageCount) {
        // Keep what we call alive past our own removal.
        ve::RefPtr<ve::Ref> target(m_target);
        ve::Callback<> callback = m_callback;
        // This may delete the layer, so from here on only the two locals are used.
        removeFromParent();
        callback();
        return;
    }
    char file[64];
    std::snprintf(file, sizeof file, "LayoutRes/VesmoraProject_31_%d.ExportJson", m_curPage);
    m_page->clear();
    ve::Widget* page = ve::LayoutReader::widgetFromFile(file);
    m_page->addWidget(page);
    // The guide comes before the deal, so the table is empty: the pages
    // carry their own tiles.
    if (page) showTiles(page);
}

void CMajiangGuideLayer::showTiles(ve::Node* node) {
    // Children go first, so the Card added below is not walked itself and the list being looped
    // over does not change.
    for (ve::Node* child : node->getChildren()) showTiles(child);
    const std::string& name = node->getName();
    if (name.rfind(kTileMarker, 0) != 0 || node->getChildByTag(kTileTag)) return;
    const std::string kind = name.substr(std::char_traits<char>::length(kTileMarker));
    const bool back = kind == "_back";
    // The marker's tag is the tile number: "Image_tile_discard" with tag 28 shows tile 28 in the
    // opponent's discard face.
    const int number = node->getTag();
    if (!back && (number < 1 || number > 34)) return;
    Card* card = Card::create(back ? 1u : static_cast<unsigned>(number));
    if (!card) return;
    card->setCardState(back ? Card::kStateBack : kind == "_discard" ? Card::kStateOpponent : Card::kStateLarge);
    card->setPosition(node->getContentSize().width / 2, node->getContentSize().height / 2);
    node->addChild(card, 0, kTileTag);
}

void CMajiangGuideLayer::onNextTouch() {
    ++m_curPage;
    onShowCurPage();
}

// Refusing the touch while a message box is up keeps that tap from turning the page.
bool CMajiangGuideLayer::onTouchBegan(ve::Touch*) { return !CMessageBox::isUpOnSceneOf(this); }

void CMajiangGuideLayer::onTouchEnded(ve::Touch*) { onNextTouch(); }
