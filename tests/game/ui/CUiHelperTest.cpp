/*
 * Loads a page from a designer file and changes its labels and pictures by widget name, starting
 * either from the touch group or from its root widget. The results are read back through widgets
 * looked up beforehand, so a change must reach those same objects. Calls that cannot apply have to
 * leave both widgets as they were, and a missing file still gives a group that can be searched.
 */
#include <gtest/gtest.h>

#include "../GameStage.h"
#include "engine/core/Ref.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "ui/CUiHelper.h"

namespace {

// The gallery page: labels and pictures under one root.
constexpr const char* kPage = "VesmoraProject_12.ExportJson";

class CUiHelperTest : public gametest::GameStage {};

TEST_F(CUiHelperTest, LabelsAndFramesThroughEitherRoot) {
    ve::RefPtr<ve::TouchGroup> group(CUiHelper::loadUi(kPage));
    ASSERT_NE(group->seekWidgetByName("Label_name"), nullptr) << "the file's root widget is in the group";
    ve::Widget* root = group->getRootWidget();

    auto* label = group->seekWidget<ve::LabelWidget>("Label_name");
    auto* image = group->seekWidget<ve::ImageView>("Image_anchorImg");
    const std::string before = image->getTextureName();

    // The two roots get different texts, so the second check cannot pass on what the first call
    // left behind.
    CUiHelper::setLabel(group.get(), "Label_name", "Mo");
    EXPECT_EQ(label->getStringValue(), "Mo");
    CUiHelper::setLabel(root, "Label_name", "Lu");
    EXPECT_EQ(label->getStringValue(), "Lu");

    CUiHelper::setFrame(group.get(), "Image_anchorImg", "");
    EXPECT_EQ(image->getTextureName(), before) << "an empty frame changes nothing";
    CUiHelper::setFrame(group.get(), "Image_anchorImg", "UI_rw_2.png");
    EXPECT_EQ(image->getTextureName(), "UI_rw_2.png");
    CUiHelper::setFrame(root, "Image_anchorImg", "UI_rw_3.png");
    EXPECT_EQ(image->getTextureName(), "UI_rw_3.png");

    // Absent widgets, a label name given to a picture, and null roots are passed over.
    CUiHelper::setLabel(group.get(), "Image_anchorImg", "x");
    CUiHelper::setFrame(group.get(), "Label_name", "UI_rw_2.png");
    CUiHelper::setLabel(group.get(), "NoSuchWidget", "x");
    // The casts choose between the group and the widget overload; a plain nullptr would fit both.
    CUiHelper::setLabel(static_cast<ve::TouchGroup*>(nullptr), "Label_name", "x");
    CUiHelper::setFrame(static_cast<ve::Widget*>(nullptr), "Image_anchorImg", "UI_rw_2.png");
    // Both widgets must still hold the last values that were validly set, whichever of the calls
    // above might have leaked through.
    EXPECT_EQ(label->getStringValue(), "Lu");
    EXPECT_EQ(image->getTextureName(), "UI_rw_3.png");
}

TEST_F(CUiHelperTest, AMissingDesignerFileGivesAnEmptyGroup) {
    ve::RefPtr<ve::TouchGroup> group(CUiHelper::loadUi("NoSuchFile.ExportJson"));
    // Asserted and not merely expected, since the next line calls through the pointer.
    ASSERT_NE(group.get(), nullptr);
    EXPECT_EQ(group->seekWidgetByName("Label_name"), nullptr);
}

}  // namespace
