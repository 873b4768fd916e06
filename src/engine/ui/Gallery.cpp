#include "engine/ui/Gallery.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/HostOptions.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/VerticalLayout.h"

namespace engine {

namespace {

constexpr const char* LATIN = "Font/berlin_sans_fb_demi_bold";
constexpr const char* PERSIAN = "Font/binama";
constexpr const char* PERSIAN_NUMBERS = "Font/B Homa_0";
const Color WHITE{1, 1, 1, 1};
const Color MUTED = Color::Rgb(0x9AA3B5);
const Color CARD = Color::Rgb(0x1E2233);
const Color ACCENT = Color::Rgb(0x35C27A);
const Color BLUE = Color::Rgb(0x3A7BEA);

Label* Text(Node* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size, float fontSize,
            Color color, const char* font, bool rtl, TextAnchor align) {
    Node* n = ui::MakeNode(name, parent, pos, size);
    Label* l = ui::AddLabel(n, text, fontSize, color, font, rtl);
    l->alignment = align;
    return l;
}

Node* Card(Node* parent, const std::string& name, Vec2 pos, Vec2 size) {
    Image* img = ui::MakeImage(name, parent, "panel", CARD, pos, size);
    img->raycastTarget = false;
    return img->node();
}

} // namespace

void BuildGalleryScene() {
    Node* root = ui::MakeStretched("Gallery", nullptr);
    ui::AddImage(root, nullptr, Color::Rgb(0x12141F))->raycastTarget = false;

    const std::string app = HostOptions::Get().appName;
    Text(root, "Title", app.empty() ? "Widgets" : app + " widgets", {0, 880}, {1000, 90}, 64, WHITE, LATIN, false, TextAnchor::MiddleCenter);

    // Texts: English, Persian, Persian digits, mixed, wrapped.
    Node* texts = Card(root, "Texts", {0, 640}, {1020, 360});
    Text(texts, "English", "Do You Want to Leave The Game?", {0, 130}, {960, 60}, 44, WHITE, LATIN, false,
         TextAnchor::MiddleLeft);
    Text(texts, "Persian", "آیا میخوای از بازی خارج بشی؟", {0, 62}, {960, 70}, 48, WHITE, PERSIAN, true,
         TextAnchor::MiddleRight);
    Text(texts, "Digits", "۱۲۵۰", {-330, -10}, {300, 70}, 52, Color::Rgb(0xFFD23F), PERSIAN_NUMBERS, true,
         TextAnchor::MiddleLeft);
    Text(texts, "Mixed", "۱۲۵۰ سکه بردی!", {150, -10}, {660, 70}, 46, Color::Rgb(0xFFD23F), PERSIAN, true,
         TextAnchor::MiddleRight);
    Text(texts, "Wrapped", "یک چیزی مشکل داره… با پشتیبانی برای اطلاعات بیشتر تماس بگیر", {0, -115}, {960, 120}, 38,
         MUTED, PERSIAN, true, TextAnchor::UpperRight);

    // Pictures: whatever the program registered, the engine's plain shapes among them.
    Node* pictures = Card(root, "Pictures", {0, 280}, {1020, 320});
    std::vector<std::string> names;
    for (const std::string& name : Sprite::Names())
        if (name != "white" && names.size() < 12) names.push_back(name);
    for (size_t i = 0; i < names.size(); ++i) {
        int col = static_cast<int>(i % 6), row = static_cast<int>(i / 6);
        const Vec2 native = Sprite::Named(names[i])->nativeSize();
        const bool wide = native.x > native.y * 1.5f;
        Vec2 size = wide ? Vec2{140, 70} : Vec2{110, 110};
        // The engine's own shapes are white to be tinted; the program's pictures keep their colours.
        Color c = names[i] == "tile" ? BLUE : names[i] == "circle" ? ACCENT : WHITE;
        Image* img = ui::MakeImage(names[i], pictures, names[i].c_str(), c, {-425.f + col * 170, 70.f - row * 150}, size);
        img->raycastTarget = false;
    }

    // Fill amounts and animations.
    Node* fills = Card(root, "Fills", {0, 20}, {1020, 180});
    const std::pair<Image::FillMethod, float> fillCases[] = {
        {Image::FillMethod::Horizontal, 0.7f}, {Image::FillMethod::Vertical, 0.4f}, {Image::FillMethod::Radial360, 0.65f}};
    for (int i = 0; i < 3; ++i) {
        Image* back = ui::MakeImage("FillBack" + std::to_string(i), fills, i == 2 ? "circle" : "tile",
                                    Color::Rgb(0x2C3247), {-420.f + i * 150, 0}, {120, 120});
        back->raycastTarget = false;
        Image* fill = ui::MakeImage("Fill" + std::to_string(i), back->node(), i == 2 ? "circle" : "white",
                                    i == 2 ? Color::Rgb(0xFFB020) : ACCENT, {0, 0}, {120, 120});
        fill->type = Image::Type::Filled;
        fill->fillMethod = fillCases[i].first;
        fill->SetFillAmount(fillCases[i].second);
    }
    std::shared_ptr<AnimationController> clips[] = {AnimationController::Pulse(0.9f, 0.15f), AnimationController::Spin(90),
                                                    AnimationController::Fade(1.6f, 1, 0.25f, true)};
    // Three square, unsliced pictures from the end of the list.
    std::vector<std::string> square;
    for (auto it = names.rbegin(); it != names.rend() && square.size() < 3; ++it) {
        const Sprite* sprite = Sprite::Named(*it);
        if (sprite->border() == 0 && sprite->nativeSize().x == sprite->nativeSize().y) square.push_back(*it);
    }
    for (size_t i = 0; i < square.size(); ++i) {
        const std::string& name = square[i];
        Image* img = ui::MakeImage("Animated_" + name, fills, name.c_str(), WHITE, {80.f + i * 150, 0}, {110, 110});
        img->node()->AddComponent<Animator>()->SetController(clips[i]);
    }

    // Buttons, slider, scroll bars.
    Node* controls = Card(root, "Controls", {0, -230}, {1020, 280});
    Label* clicks = Text(controls, "Clicks", "Clicks: 0", {340, 80}, {280, 60}, 36, MUTED, LATIN, false,
                         TextAnchor::MiddleLeft);
    Button* play = ui::MakeButton("PlayButton", controls, {-330, 80}, {300, 100}, "tile", ACCENT, "PLAY", 44, LATIN);
    auto count = std::make_shared<int>(0);
    play->onClick.AddListener([clicks, count] { clicks->SetText("Clicks: " + std::to_string(++*count)); });
    Button* persian = ui::MakeButton("PersianButton", controls, {-30, 80}, {240, 100}, "tile", BLUE, "شروع بازی", 40,
                                     PERSIAN, true);
    persian->onClick.AddListener([clicks, count] { clicks->SetText("Clicks: " + std::to_string(++*count)); });
    Button* disabled = ui::MakeButton("Disabled", controls, {-330, -40}, {300, 90}, "tile", Color::Rgb(0xE5484D),
                                      "Locked", 38, LATIN);
    disabled->interactable = false;
    Slider* slider = ui::MakeSlider("Slider", controls, {130, -30}, {560, 36}, Color::Rgb(0x2C3247), Color::Rgb(0xFFD23F));
    slider->SetValue(0.6f);
    Scrollbar* hbar = ui::MakeScrollbar("Scrollbar", controls, {130, -95}, {560, 28}, Color::Rgb(0x2C3247), MUTED, false);
    hbar->SetSize(0.3f);
    hbar->SetValue(0.5f);

    // A stretched tile with its hold progress, next to a list that scrolls.
    Node* tile = ui::MakeImage("TileStretched", root, "tile", Color::Rgb(0x202020), {-400, -640}, {200, 460})->node();
    ui::MakeImage("Shine", tile, "tile", Color::Rgb(0x3A3A3A), {0, 0}, {180, 440})->raycastTarget = false;
    Scrollbar* hold = ui::MakeScrollbar("Progress", tile, {0, 0}, {180, 440}, {0, 0, 0, 0}, Color::Rgb(0x35C27A, 0.8f), true);
    hold->SetSize(0.45f);
    hold->SetValue(0);
    hold->interactable = false;

    ScrollView* list = ui::MakeScrollView("List", root, {130, -640}, {760, 460}, true, Color::Rgb(0x1A1D2B));
    Scrollbar* listBar = ui::MakeScrollbar("ListBar", list->node(), {395, 0}, {14, 440}, {0, 0, 0, 0}, MUTED, true);
    list->verticalScrollbar = listBar;
    auto* layout = list->content->AddComponent<VerticalLayout>();
    layout->spacing = 12;
    layout->paddingTop = layout->paddingBottom = 12;
    layout->paddingLeft = layout->paddingRight = 12;
    layout->fitContentHeight = true;
    for (int i = 0; i < 14; ++i) {
        Node* row = ui::MakeNode("Row" + std::to_string(i), list->content, {0, 0}, {700, 96});
        ui::AddImage(row, Sprite::Named("tile"), i % 2 ? Color::Rgb(0x262B3D) : Color::Rgb(0x2C3247));
        ui::MakeImage("Icon", row, i % 3 == 0 ? "circle" : i % 3 == 1 ? "ring" : "panel", WHITE, {60, 0}, {70, 70},
                      {0, 0.5f})->raycastTarget = false;
        Text(row, "Name", "Song " + std::to_string(i + 1), {-40, 0}, {380, 60}, 38, WHITE, LATIN, false,
             TextAnchor::MiddleLeft);
        ui::MakeButton("Play", row, {-90, 0}, {140, 70}, "tile", ACCENT, "PLAY", 30, LATIN)->node()->rect.anchorMin = {1, 0.5f};
        row->FindChild("Play")->rect.anchorMax = {1, 0.5f};
    }
    Label* position = Text(root, "ListPosition", "List: top", {130, -900}, {760, 50}, 32, MUTED, LATIN, false,
                           TextAnchor::MiddleCenter);
    list->onValueChanged.AddListener([position](Vec2 p) {
        position->SetText("List: " + std::to_string(static_cast<int>(p.y * 100 + 0.5f)) + "%");
    });
}

void RegisterGalleryScene() { SceneManager::Register("gallery", [] { BuildGalleryScene(); }); }

} // namespace engine
