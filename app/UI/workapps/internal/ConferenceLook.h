// What the conference screens share: skin colours and pictures, the width rule (sizes given for
// a 320-point-wide screen), labels, the people of a conference as contacts or as bare name and
// number, and the signed-in user's details.
#pragma once

#include "app/UI/workapps/JTConferenceMembers.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>
#include <vector>

class JTContacter;
class PXContactUIModel;

namespace conferencelook {

// Screen width / 320.
[[nodiscard]] double widthScale();
// `length` given for a 320-point-wide screen, on this screen.
[[nodiscard]] double w(double length);
// A font size given for a 320-point-wide screen, truncated to whole points.
[[nodiscard]] double fontSize(double size);
[[nodiscard]] ui::Color skinColor(const std::string& key);
[[nodiscard]] std::shared_ptr<ui::Image> skinIcon(const std::string& name);
[[nodiscard]] std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, double fontSize, const ui::Color& color, const std::string& text = {});

// The signed-in user ----
[[nodiscard]] std::string myPhone();
[[nodiscard]] std::string myName();
[[nodiscard]] std::string myEmail();
[[nodiscard]] std::string myID();

// People ----
// The stored contact with that number, or null.
[[nodiscard]] std::shared_ptr<JTContacter> contactWithPhone(const std::string& phone);
[[nodiscard]] std::shared_ptr<JTContacter> contactWithID(const std::string& id);
// The contact with that number as a person, else a person carrying just `phone` and `name`.
[[nodiscard]] std::shared_ptr<PXContactUIModel> personForMember(
    const std::string& phone, const std::string& name);
// The signed-in user as a person: his contact when stored, else his own name, number and mail.
[[nodiscard]] std::shared_ptr<PXContactUIModel> me();
// One member entry per person (name, number, mail).
[[nodiscard]] std::vector<jtconference::Member> membersOf(
    const std::vector<std::shared_ptr<PXContactUIModel>>& people);
// The text of a JSON value for a phone or name: text as is, an integral number in decimal.
[[nodiscard]] std::string textOf(const foundation::Value& value);

}  // namespace conferencelook
