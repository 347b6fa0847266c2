/*
 * Adds to the pause overlay that the workout screen has already built, reaching it through
 * app.play.ui. The overlay group must therefore exist before a caption or the duration row is
 * added. The duration row places its own label through caption and then ties the slider to a
 * number owned by the calling screen, which stays the one record of the chosen duration.
 */
#include "scene/programPanel.h"

#include "engine/Widgets.h"
#include "plugins/tools.h"
#include "scene/ScreenServices.h"

namespace programPanel {

// A button that is null is skipped.
void moveButtons(ScreenServices& app, double y) {
    auto& ui = app.play.ui;
    for (engine::Image* b : {ui.gobackBtn, ui.startBtn, ui.restartBtn})
        if (b) b->setY(y);
}

engine::Text& caption(ScreenServices& app, std::string_view key, double y) {
    auto& t = app.play.ui.pauseGroup->addText(
        {.text = app.strings.str(key).value_or(std::string(key)), .size = 16, .align = engine::Align::Right});
    t.setName(std::string(key) + "Caption");
    t.setAnchor(1, 0.5);
    t.setPosition(app.state.screenW * kCaptionRight, y);
    return t;
}

void addTimeRow(ScreenServices& app, double y, double& totalSeconds) {
    const auto& s = app.state;
    auto& overlay = *app.play.ui.pauseGroup;
    caption(app, "time", y);
    auto& minutes = overlay.addText(
        {.text = tools::numText(totalSeconds / 60), .size = 20, .align = engine::Align::Left});
    minutes.setName("minutesText");
    minutes.setAnchor(0, 0.5);
    minutes.setPosition(s.screenW * kValueLeft, y);
    auto& unit = overlay.addText(
        {.text = app.strings.str("min").value_or("min"), .size = 16, .align = engine::Align::Left});
    unit.setName("minCaption");
    unit.setAnchor(0, 0.5);
    unit.setPosition(s.screenW * kValueLeft + 30, y);

    app.stage.widgets().slider({.name = "SLIDER_TIME",
                                .x = s.screenW * kControlX,
                                .y = y,
                                .width = s.screenW * kControlWidth,
                                .min = 10,
                                .max = 99,
                                .value = totalSeconds / 60,
                                .step = 1,
                                .tickEvery = 2,
                                .host = &overlay,
                                .onChange = [&app, &minutes, &totalSeconds](double v) {
                                    // Looked up by name on each change, as the callback is handed
                                    // over before the slider exists.
                                    auto* slider = app.stage.widgets().get<engine::Slider>("SLIDER_TIME");
                                    if (app.state.isStart) {
                                        // Puts the knob back to the duration in force: 1800
                                        // seconds sets it to 30.
                                        if (slider) slider->setValue(totalSeconds / 60);
                                        return;
                                    }
                                    // The slider counts minutes and the screen seconds, so 25 is
                                    // stored as 1500. Both captured references must stay valid
                                    // while the slider lives.
                                    totalSeconds = v * 60;
                                    minutes.setText(tools::numText(v));
                                }});
}

}  // namespace programPanel
