/*
 * Checks how an identifier string becomes a message base: its first character picks the format,
 * and what follows is bound as the designation. Refusals are tested through both entry points; the
 * chosen format and the bound path are tested through the one that returns a base directly.
 */
#include "msgbase/factory/make_msg_base.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "msgbase/ezycom/ezycom_msg_base.h"
#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {
namespace {

TEST(MakeMsgBaseTest, RefusesUnknownTypeLettersAndEmptyIdentifiers) {
  // A known letter counts only as the very first character: "1H" and " H1" are refused although
  // they contain an H.
  const std::string refused[] = {"", "X1C:\\BBS\\", "x1", "A", "1H", " H1", "\\MSG\\", "Z"};
  for (const std::string& id : refused) {
    const MadeMsgBase made = MakeMsgBase(id);
    EXPECT_EQ(made.status, MakeStatus::InvalidType) << '"' << id << '"';
    EXPECT_EQ(made.base, nullptr) << '"' << id << '"';
    EXPECT_EQ(made.openError, 0) << '"' << id << '"';
    EXPECT_EQ(NewBoundMsgBase(id), nullptr) << '"' << id << '"';
  }
}

template <typename Format>
bool Is(const std::unique_ptr<MsgBase>& base) {
  // A null base casts to null, so a wrongly refused identifier fails the expectation instead of
  // crashing.
  return dynamic_cast<const Format*>(base.get()) != nullptr;
}

TEST(MakeMsgBaseTest, PicksTheFormatByItsLetterInEitherCase) {
  for (const char* id : {"H001C:\\BBS\\", "h001c:\\bbs\\"}) EXPECT_TRUE(Is<HudsonMsgBase>(NewBoundMsgBase(id))) << id;
  for (const char* id : {"SC:\\MAIL\\FAX", "sc:\\mail\\fax"}) EXPECT_TRUE(Is<SquishMsgBase>(NewBoundMsgBase(id))) << id;
  for (const char* id : {"FC:\\FAX\\", "fc:\\fax\\"}) EXPECT_TRUE(Is<FidoMsgBase>(NewBoundMsgBase(id))) << id;
  for (const char* id : {"E0001C:\\EZY\\", "e0001c:\\ezy\\"}) EXPECT_TRUE(Is<EzycomMsgBase>(NewBoundMsgBase(id))) << id;
  for (const char* id : {"JC:\\JAM\\FAX", "jc:\\jam\\fax"}) EXPECT_TRUE(Is<JamMsgBase>(NewBoundMsgBase(id))) << id;
}

// The designation is bound upper-cased, a to z only: bytes above 127 of a
// directory name stay as they are, whatever the locale says (checked under
// a Latin-1 locale where the machine has one, in which toupper changes them).
TEST(MakeMsgBaseTest, BindsTheRestUpperCasedInAsciiOnly) {
  for (const char* latin1 : {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "fr_FR.ISO-8859-1"}) {
    if (std::setlocale(LC_CTYPE, latin1) != nullptr) break;
  }
  const std::unique_ptr<MsgBase> base = NewBoundMsgBase("sc:\\mail\\f\xE4x.sqd");
  // The locale is process-wide, so it is put back before the first ASSERT, which leaves the test
  // at once on failure.
  std::setlocale(LC_CTYPE, "C");
  ASSERT_TRUE(Is<SquishMsgBase>(base));
  const std::string path = static_cast<const SquishMsgBase&>(*base).BasePath();
  // Backslashes become slashes and the .sqd extension is dropped; only the tail is compared,
  // whatever the drive part turns into.
  const std::string end = "MAIL/F\xE4X";
  ASSERT_GE(path.size(), end.size()) << path;
  EXPECT_EQ(path.substr(path.size() - end.size()), end);
}

}  // namespace
}  // namespace tv::msgbase
