/*
 * Checks the two text formats of a signed bundle: the checksum list and the base64 signature. Each
 * is tried in both directions against the command line programs, so what is written here must be
 * readable there and the reverse. Tables of bad input then fix the exact error text, with line
 * numbers that start at 1 and base64 byte offsets that start at 0.
 */
#include "signing/sums_file.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/sha256.h"
#include "support/test_support.h"

namespace {

using testsupport::runProgram;
using testsupport::TempDir;

// A well-formed checksum that belongs to no particular content, since parsing looks only at its
// form.
const std::string kA(64, 'a');

// What formatSums writes, `sha256sum -c` accepts, and it reads back.
TEST(SumsFile, WrittenAsSha256sumReadsIt) {
  TempDir tmp;
  std::vector<signing::SumsEntry> entries;
  // The names are deliberately unsorted and one holds a space. The list has to keep this order,
  // because it is later compared with sha256sum's output for the same arguments.
  for (const std::string name : {"b.tar", "a file.tar", "index.yaml"}) {
    const std::string content = "content of " + name;
    testsupport::writeFile(tmp / name, content);
    entries.push_back({name, plinthor::sha256Hex(content)});
  }
  const std::string text = signing::formatSums(entries);
  testsupport::writeFile(tmp / "SHA256SUMS", text);
  testsupport::ProcOptions o;
  // The list holds bare names, so sha256sum must run in the directory that holds the files.
  o.cwd = tmp.path();
  // Without --strict a badly formed line would only give a warning and could leave the exit status
  // at 0.
  auto r = runProgram({"sha256sum", "--strict", "-c", "SHA256SUMS"}, o);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto back = signing::parseSums(text);
  ASSERT_TRUE(back) << back.error().message();
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[1].name, "a file.tar");
  EXPECT_EQ((*back)[1].sha256, entries[1].sha256);
  // sha256sum's own output reads the same.
  r = runProgram({"bash", "-c", "cd " + tmp.path() + " && sha256sum b.tar 'a file.tar' index.yaml"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text);
}

TEST(SumsFile, StrictParse) {
  struct Case {
    std::string text, error;  // empty error: accepted
  };
  // The separator is looked for right after 64 characters: 63 digits and a "g" fail as a checksum,
  // while 65 digits fail as a line of the wrong shape. A carriage return counts as part of the
  // name.
  const std::vector<Case> cases = {
      {kA + "  x.tar\n", ""},
      {kA + " *x.tar\n", ""},  // sha256sum -b
      {std::string(64, 'A') + "  x.tar\n", ""},
      {"", "it is empty"},
      {kA + "  x.tar", "line 1: no line break at its end"},
      {kA + "  x.tar\n\n", "line 2: not \"<sha256>  <name>\""},
      {kA + " x.tar\n", "line 1: not \"<sha256>  <name>\""},
      {kA + "\tx.tar\n", "line 1: not \"<sha256>  <name>\""},
      {std::string(63, 'a') + "g  x.tar\n", "line 1: the checksum is not 64 hexadecimal digits"},
      {kA + "a  x.tar\n", "line 1: not \"<sha256>  <name>\""},
      {kA + "  \n", "line 1: not \"<sha256>  <name>\""},
      {kA + "  ../x.tar\n", "line 1: [../x.tar] is not a plain file name"},
      {kA + "  ..\n", "line 1: [..] is not a plain file name"},
      {"\\" + kA + "  a\\nb\n", "line 1: the checksum is not 64 hexadecimal digits"},  // an escaped name
      {kA + "  x.tar\r\n", "line 1: [x.tar\r] is not a plain file name"},
      {kA + "  x.tar\n" + kA + "  x.tar\n", "line 2: [x.tar] is listed twice"},
  };
  for (const auto& c : cases) {
    auto r = signing::parseSums(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.text << r.error().message();
      // The row with 64 capital A's must also give kA, so checksums come back in lower case.
      EXPECT_EQ((*r)[0].sha256, kA) << c.text;
      EXPECT_EQ((*r)[0].name, "x.tar") << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
  }
}

TEST(SignatureFile, ReadsWhatBase64ProgramsWrite) {
  TempDir tmp;
  // 130 bytes make 176 base64 characters: one line with -w0, lines of 76, 76 and 24 from plain
  // base64, and 64, 64 and 48 from openssl.
  const std::string sig(130, '\x9c');  // wraps past 64 columns
  testsupport::writeFile(tmp / "sig", sig);
  EXPECT_EQ(signing::encodeSignature(sig), plinthor::base64Encode(sig) + "\n");
  for (const std::vector<std::string>& prog :
       {std::vector<std::string>{"base64", "-w0"}, std::vector<std::string>{"base64"},
        std::vector<std::string>{"openssl", "base64"}}) {
    std::string cmd;
    for (const auto& w : prog) cmd += w + " ";
    auto r = runProgram({"bash", "-c", cmd + "< " + tmp / "sig"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto back = signing::decodeSignature(r.out);
    ASSERT_TRUE(back) << cmd << back.error().message();
    EXPECT_EQ(*back, sig) << cmd;
  }
  // A CRLF line end is accepted here, unlike in the checksum list.
  EXPECT_EQ(*signing::decodeSignature("AQID\r\n"), "\x01\x02\x03");

  struct Case {
    std::string text, error;
  };
  // Line breaks may split the base64, but blank lines may not: "AQ", an empty line and "ID" is
  // refused although the letters alone would decode. In "AQID AQID" the space is byte 4.
  const std::vector<Case> bad = {
      {"", "it is empty"},
      {"\n", "line 1 is empty"},
      {"AQID\n\n", "line 2 is empty"},
      {"AQ\n\nID\n", "line 2 is empty"},
      {"AQID AQID\n", "it is not base64: illegal base64 data at input byte 4"},
      {"not base64!\n", "it is not base64: illegal base64 data at input byte 3"},
  };
  for (const auto& c : bad) {
    auto r = signing::decodeSignature(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
  }
}

}  // namespace
