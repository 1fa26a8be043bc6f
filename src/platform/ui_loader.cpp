// Loading the UI components from content.
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/log.h"
#include "platform/resources.h"

namespace velmora {

using nlohmann::json;

// ---------------------------------------------------------------- loading

namespace {

// Sizes are compared first because std::equal takes the length from the first range alone. The
// casts are needed because tolower is undefined for negative char values other than EOF.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An enum by its camelCase name (any case) or its number.
template <class E, std::size_t N>
E jsonEnum(const json& j, const char* key, const std::array<std::string_view, N>& names, E fallback) {
    // A missing or null key gives the fallback. Most callers pass the field's present value, so
    // content that leaves a key out leaves the field as it was.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (it->is_number()) {
        // Only 0 to N - 1 is accepted. With the four image types, 3 gives Filled, while 4 and -1
        // give a warning and the fallback.
        auto v = jsonNumber<long long>(*it);
        if (v >= 0 && static_cast<unsigned long long>(v) < N) return static_cast<E>(v);
        log::warn(std::string("content: unknown ") + key + " " + it->dump());
        return fallback;
    }
    // What is left must be a string, since get_ref below requires one.
    jsonExpect(*it, JsonKind::Text);
    const auto& s = it->get_ref<const std::string&>();
    // The index of the matching name becomes the enum value, so each name array has to list its
    // names in the order of the enum's declaration, without gaps.
    for (std::size_t i = 0; i < N; ++i)
        if (sameName(s, names[i])) return static_cast<E>(i);
    log::warn(std::string("content: unknown ") + key + " '" + s + "'");
    return fallback;
}

// Same order as PointerEventType: index 3 is "beginDrag" and BeginDrag. A new event type must take
// the same place in both.
constexpr std::array<std::string_view, 6> kPointerEventNames = {"pointerDown", "pointerUp", "pointerClick",
                                                                "beginDrag",   "drag",      "endDrag"};

void loadGraphic(Graphic& g, const json& j) {
    // The part shared by images and texts. The graphic's present color and raycast flag are the
    // defaults.
    g.setColor(jsonColor(jsonMember(j, "color"), g.color()));
    g.raycastTarget = jsonValue(j, "raycastTarget", g.raycastTarget);
}

}  // namespace

// The readers pass the component's current values as defaults, so reading into a component that is
// already set up changes little beyond the keys given. The exceptions are noted where they occur.
void registerUiComponents(ComponentRegistry& r) {
    r.add<Canvas>([](Component& c, const json& j, LoadContext&) {
        auto& cv = static_cast<Canvas&>(c);
        // The short names "overlay" and "camera" are accepted too.
        if (auto it = j.find("renderMode");
            it != j.end() && it->is_string() && (*it == "overlay" || *it == "camera"))
            cv.renderMode = *it == "overlay" ? RenderMode::ScreenSpaceOverlay : RenderMode::ScreenSpaceCamera;
        else
            cv.renderMode = jsonEnum(
                j, "renderMode", std::array<std::string_view, 2>{"screenSpaceOverlay", "screenSpaceCamera"},
                cv.renderMode);
        // Stored for nested canvases too, though there it takes effect only with overrideSorting.
        cv.sortingOrder = jsonValue(j, "sortingOrder", cv.sortingOrder);
        cv.overrideSorting = jsonValue(j, "overrideSorting", cv.overrideSorting);
    });
    r.add<CanvasScaler>([](Component& c, const json& j, LoadContext&) {
        auto& s = static_cast<CanvasScaler&>(c);
        s.scaleMode = jsonEnum(j, "scaleMode",
                               std::array<std::string_view, 2>{"constantPixelSize", "scaleWithScreenSize"},
                               s.scaleMode);
        // Read in either scale mode, although only ConstantPixelSize uses it; the two fields below
        // serve ScaleWithScreenSize.
        s.scaleFactor = jsonValue(j, "scaleFactor", s.scaleFactor);
        s.referenceResolution = jsonVec2(jsonMember(j, "referenceResolution"), s.referenceResolution);
        s.matchWidthOrHeight = jsonValue(j, "matchWidthOrHeight", s.matchWidthOrHeight);
    });
    r.add<RectTransform>([](Component& c, const json& j, LoadContext&) {
        auto& rt = static_cast<RectTransform&>(c);
        // The plain fields are read before the offsets. The offsets describe the same rectangle
        // through its corners, so in the reverse order sizeDelta and anchoredPosition would
        // overwrite them.
        rt.anchorMin = jsonVec2(jsonMember(j, "anchorMin"), rt.anchorMin);
        rt.anchorMax = jsonVec2(jsonMember(j, "anchorMax"), rt.anchorMax);
        rt.pivot = jsonVec2(jsonMember(j, "pivot"), rt.pivot);
        rt.anchoredPosition = jsonVec2(jsonMember(j, "anchoredPosition"), rt.anchoredPosition);
        rt.sizeDelta = jsonVec2(jsonMember(j, "sizeDelta"), rt.sizeDelta);
        // Offsets, when given, win over sizeDelta/anchoredPosition (stretched layouts).
        if (auto& m = jsonMember(j, "offsetMin"); !m.is_null()) rt.setOffsetMin(jsonVec2(m, rt.offsetMin()));
        // Taken after offsetMin has been applied, so the fallback reflects the rectangle as
        // changed by it.
        if (auto& m = jsonMember(j, "offsetMax"); !m.is_null()) rt.setOffsetMax(jsonVec2(m, rt.offsetMax()));
    });
    // A mask has no settings; the empty reader just makes the type known to the registry.
    r.add<RectMask>([](Component&, const json&, LoadContext&) {});
    r.add<Image>([](Component& c, const json& j, LoadContext&) {
        auto& im = static_cast<Image&>(c);
        loadGraphic(im, j);
        // The key is "imageType", unlike the field, which is called type.
        im.type = jsonEnum(j, "imageType",
                           std::array<std::string_view, 4>{"simple", "sliced", "tiled", "filled"}, im.type);
        im.fillMethod = jsonEnum(
            j, "fillMethod",
            std::array<std::string_view, 5>{"horizontal", "vertical", "radial90", "radial180", "radial360"},
            im.fillMethod);
        // Goes through the setter, so a value from content is clamped as well: 1.5 becomes 1.
        im.setFillAmount(jsonValue(j, "fillAmount", im.fillAmount()));
        im.fillOrigin = jsonValue(j, "fillOrigin", im.fillOrigin);
        im.fillClockwise = jsonValue(j, "fillClockwise", im.fillClockwise);
        im.preserveAspect = jsonValue(j, "preserveAspect", im.preserveAspect);
        // A request, not a stored setting: it overwrites sizeDelta once, here. It has no effect
        // unless the image has its sprite and its object a RectTransform by this point.
        if (jsonValue(j, "nativeSize", false)) im.setNativeSize();
    });
    r.add<Text>([](Component& c, const json& j, LoadContext&) {
        auto& t = static_cast<Text&>(c);
        loadGraphic(t, j);
        t.text = jsonValue(j, "text", t.text);
        t.font = jsonValue(j, "font", t.font);
        t.fontSize = jsonValue(j, "fontSize", t.fontSize);
        t.fontStyle =
            jsonEnum(j, "fontStyle",
                     std::array<std::string_view, 4>{"normal", "bold", "italic", "boldItalic"}, t.fontStyle);
        // The names run row by row, three to a row, so a numeric value is row * 3 + column:
        // "middleRight" is 1 * 3 + 2 = 5.
        t.alignment = jsonEnum(j, "alignment",
                               std::array<std::string_view, 9>{"upperLeft", "upperCenter", "upperRight",
                                                               "middleLeft", "middleCenter", "middleRight",
                                                               "lowerLeft", "lowerCenter", "lowerRight"},
                               t.alignment);
    });
    r.add<Button>([](Component& c, const json& j, LoadContext&) {
        auto& b = static_cast<Button&>(c);
        b.interactable = jsonValue(j, "interactable", b.interactable);
        // Content fills only the bound calls. The onClick listeners are functions added from code
        // and are not touched here, although the key has their name.
        readBoundCalls(jsonMember(j, "onClick"), b.onClickCalls);
    });
    r.add<EventTrigger>([](Component& c, const json& j, LoadContext&) {
        auto& et = static_cast<EventTrigger&>(c);
        auto& entries = jsonMember(j, "entries");
        if (entries.is_null()) return;
        jsonExpect(entries, JsonKind::Array);
        // Entries are matched by position, not by event type. If the trigger has two entries and
        // content gives three, the first two are reused, with their listeners, and the third is
        // appended. Existing entries beyond the end of the array stay.
        std::size_t i = 0;
        for (auto& ej : entries) {
            jsonExpect(ej, JsonKind::Object);
            if (i == et.entries.size()) et.entries.emplace_back();
            // Taken after the append, because growing the vector can move its elements and
            // invalidate a reference.
            EventTrigger::Entry& e = et.entries[i++];
            // The fallback is PointerClick and not the entry's present type, so a reused entry
            // without "event" becomes a click entry. Two entries may name the same event;
            // onPointer() then runs both.
            e.type = jsonEnum(ej, "event", kPointerEventNames, PointerEventType::PointerClick);
            readBoundCalls(jsonMember(ej, "calls"), e.calls);
        }
    });
}

}  // namespace velmora
