/*
 * Checks, from tables of strings, how an area designation (a format letter, for some formats a
 * number, then a path) is accepted or refused, split into directories and base name, and moved to
 * another directory.
 */
#include "msgbase/factory/area_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::msgbase {
namespace {

TEST(AreaPlaceTest, DirectoriesAndFileNamesOfEachFormat) {
  struct Case {
    const char* area;
    std::vector<std::string> directories;
    const char* baseName;
  };
  // E areas share a subdirectory per hundred: 1 and 100 give AREA1, 101 gives AREA2. With no path
  // the directory is ".".
  const Case cases[] = {
      {"H001/srv/bbs/", {"/srv/bbs/"}, ""},
      {"h200bbs", {"bbs"}, ""},
      {"H001", {"."}, ""},
      {"E   1/srv/ezy/", {"/srv/ezy/", "/srv/ezy/AREA1"}, ""},
      {"E 100/srv/ezy", {"/srv/ezy/", "/srv/ezy/AREA1"}, ""},
      {"E 101/srv/ezy/", {"/srv/ezy/", "/srv/ezy/AREA2"}, ""},
      {"F/srv/fido/", {"/srv/fido/"}, ""},
      {"S/srv/sq/fax", {"/srv/sq/"}, "fax"},
      {"JC:\\JAM\\FAX", {"C:\\JAM\\"}, "FAX"},
      {"Jfax", {"."}, "fax"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesignationFault(c.area), std::nullopt) << c.area;
    const AreaPlace place = PlaceOf(c.area);
    EXPECT_EQ(place.directories, c.directories) << c.area;
    EXPECT_EQ(place.baseName, c.baseName) << c.area;
  }
}

TEST(AreaPlaceTest, TheSameAreaInAnotherDirectory) {
  // The format letter comes back in upper case, number and base name are kept, and the new
  // directory gains its missing slash.
  const char* cases[][2] = {{"h012/srv/bbs/", "H012/tmp/x/"},      {"E  31/srv/ezy/", "E  31/tmp/x/"},
                            {"F/srv/fido/", "F/tmp/x/"},           {"s/srv/sq/fax", "S/tmp/x/fax"},
                            {"JC:\\JAM\\FAXREQ", "J/tmp/x/FAXREQ"}};
  for (const auto& c : cases) EXPECT_EQ(AreaTextIn(c[0], "/tmp/x"), c[1]) << c[0];
}

TEST(AreaPlaceTest, DesignationsThatNameNoArea) {
  // H numbers run from 1 to 200, so 000 and 201 fail; S and J need a base name after the last
  // separator.
  for (const char* area : {"H000bbs/", "H201bbs/", "Habc", "H", "H-01bbs", "E   0ezy/", "Eezy/", "E", "S/srv/sq/", "J",
                           "Sdir\\"})
    EXPECT_NE(DesignationFault(area), std::nullopt) << area;
}

}  // namespace
}  // namespace tv::msgbase
