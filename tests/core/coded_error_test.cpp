/*
 * Checks an error wrapper's accessors and the exact JSON text it yields, using one payload that
 * writes its own JSON and one that does not.
 */
#include <gtest/gtest.h>

#include "core/coded_error.h"

namespace {

struct Table : plinthor::Printable {
  std::string ConsolePrint() const override { return "| a | b |"; }
  std::string Print() const override { return "a,b"; }
  std::string MarshalJSON() const override { return R"({"rows":[["a","b"]]})"; }
};

// Has no MarshalJSON of its own, so the JSON expected below is its Print text as a quoted string,
// not the ConsolePrint one.
struct Note : plinthor::Printable {
  std::string ConsolePrint() const override { return "note"; }
  std::string Print() const override { return "<a & b>"; }
};

TEST(Wrapper, AccessorsAndJson) {
  auto w = plinthor::Msgf(404, "cluster [c1] not found");
  EXPECT_EQ(w.Error(), "cluster [c1] not found");
  EXPECT_EQ(w.Err().message(), "cluster [c1] not found");
  EXPECT_EQ(w.Code(), 404);
  EXPECT_EQ(w.Detail().Type, "");
  EXPECT_EQ(w.MarshalJSON(), R"({"error":"cluster [c1] not found","code":404,"data":{"type":"","data":null}})");

  auto withTable = w.WithData({"table", std::make_shared<Table>()});
  EXPECT_EQ(w.Detail().Data, nullptr);  // the original is unchanged
  EXPECT_EQ(withTable.Code(), 404);
  EXPECT_EQ(withTable.MarshalJSON(),
            R"({"error":"cluster [c1] not found","code":404,"data":{"type":"table","data":{"rows":[["a","b"]]}}})");
  EXPECT_EQ(plinthor::Msgf(1, "").WithData({"note", std::make_shared<Note>()}).MarshalJSON(),
            R"({"code":1,"data":{"type":"note","data":"\u003ca \u0026 b\u003e"}})");

  // The inner error follows the outer after a colon; its quotes gain backslashes only in the JSON.
  plinthor::Wrapper wrapped(plinthor::Error("outer", plinthor::Error("inner \"quoted\"")), 500);
  EXPECT_EQ(wrapped.Error(), "outer: inner \"quoted\"");
  EXPECT_EQ(wrapped.MarshalJSON(), R"({"error":"outer: inner \"quoted\"","code":500,"data":{"type":"","data":null}})");
}

}  // namespace
