// Template modes: "render" renders one template file, "batch" renders JSON
// lines of cases, both in the oracle's formats. Templates get the product's
// whole function set: the generic library and the system's own functions.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/heap.h"
#include "core/utf8.h"
#include "process/runner.h"
#include "templates/funcs.h"
#include "gofmt/quote.h"
#include "gotmpl/template.h"
#include "modes.h"
#include "json/json.h"

namespace {

// Inputs above this size build megabytes of values and trees, which repays
// the heap's set-up; smaller ones are done before it would.
constexpr std::size_t kLargeInput = 16 << 10;

// Renders text against data with t, a fresh template named "base".
plinthor::Result<std::string> renderWith(gotmpl::Template& t, const std::string& text, const value::Value& data,
                                         const std::string& missingKey) {
  if (!missingKey.empty()) {
    if (auto st = t.option("missingkey=" + missingKey); !st) return plinthor::fail(st.error());
  }
  if (auto st = t.parse(text); !st) return plinthor::fail(st.error());
  return t.execute(data);
}

plinthor::Result<std::string> renderCase(const std::string& text, const value::Value& data,
                                         const std::string& missingKey) {
  gotmpl::Template t = templates::createFuncTemplate(process::systemRunner());
  return renderWith(t, text, data, missingKey);
}

int render(const std::vector<std::string>& args) {
  std::string missingKey;
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a.starts_with("--missingkey=")) {
      missingKey = a.substr(13);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || files.size() > 2) {
    probe::err("usage: render [--missingkey=default|invalid|zero|error] TEMPLATE_FILE [DATA_JSON_FILE]\n");
    return 2;
  }
  // Decided before reading, so that large inputs are read into the prepared heap.
  std::size_t size = 0;
  for (const auto& f : files) {
    struct stat st {};
    size += f == "-" || ::stat(f.c_str(), &st) != 0 ? kLargeInput + 1 : static_cast<std::size_t>(st.st_size);
  }
  if (size > kLargeInput) plinthor::prepareHeap();
  std::string text, json;
  if (!probe::readInput(files[0], text)) return 1;
  if (files.size() == 2 && !probe::readInput(files[1], json)) return 1;
  value::Value data;
  if (files.size() == 2) {
    auto d = json::parseJson(json);
    if (!d) {
      probe::err(d.error().message(), "\n");
      return 1;
    }
    data = *d;
  }
  gotmpl::Template t = templates::createFuncTemplate(process::systemRunner());
  auto out = renderWith(t, text, data, missingKey);
  if (!out) {
    probe::err(out.error().message(), "\n");
    return 1;
  }
  probe::out(*out);
  // One rendering per process: the parse trees and the data are left for
  // the process exit to reclaim rather than freed node by node.
  std::_Exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

// A JSON string as the oracle's encoder writes it: no HTML escaping, U+2028
// and U+2029 escaped, invalid UTF-8 replaced by U+FFFD.
void appendString(std::string& out, std::string_view s, bool& validUtf8) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::size_t w;
    char32_t r = plinthor::decodeRune(s, i, w);
    if (r == 0xFFFD && w == 1) {
      validUtf8 = false;
      out += "\\ufffd";
    } else if (r == 0x2028 || r == 0x2029) {
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, w));
    }
    i += w;
  }
  out += '"';
}

std::string base64(std::string_view s) {
  static const char tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < s.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16 | static_cast<unsigned char>(s[i + 1]) << 8 |
                 static_cast<unsigned char>(s[i + 2]);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += tbl[v & 63];
  }
  if (i < s.size()) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += i + 1 < s.size() ? tbl[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The id as Go writes back what it decoded into interface{}.
std::string idText(const nlohmann::json& id) {
  if (id.is_string()) {
    std::string out;
    bool valid = true;
    appendString(out, id.get<std::string>(), valid);
    return out;
  }
  if (id.is_number()) {
    const double d = id.get<double>();
    if (d == std::floor(d) && std::fabs(d) < 1e21) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.0f", d);
      return buf;
    }
  }
  return id.dump();
}

std::string batchLine(const std::string& line) {
  std::string id = "\"\"";
  std::string output, error;
  nlohmann::json in;
  try {
    in = nlohmann::json::parse(line);
    if (!in.is_object()) throw std::runtime_error("not an object");
    if (in.contains("id")) id = idText(in["id"]);
    std::string text, missingKey;
    if (in.contains("template")) {
      if (!in["template"].is_string()) throw std::runtime_error("template is not a string");
      text = in["template"].get<std::string>();
    }
    if (in.contains("missingkey") && !in["missingkey"].is_null()) missingKey = in["missingkey"].get<std::string>();
    value::Value data;
    if (in.contains("data")) {
      auto d = json::parseJson(in["data"].dump());
      if (!d) throw std::runtime_error(d.error().message());
      data = *d;
    }
    if (!missingKey.empty() && missingKey != "error" && missingKey != "invalid" && missingKey != "default" &&
        missingKey != "zero") {
      error = "oracle: invalid missingkey " + gofmt::quote(missingKey);
    } else if (auto out = renderCase(text, data, missingKey)) {
      output = std::move(*out);
    } else {
      error = out.error().message();
    }
  } catch (const std::exception& e) {
    error = std::string("oracle: bad input line: ") + e.what();
  }
  std::string out = "{\"id\":" + id + ",\"output\":";
  bool valid = true;
  appendString(out, output, valid);
  out += ",\"error\":";
  bool errValid = true;
  appendString(out, error, errValid);
  if (!valid) out += ",\"output_b64\":\"" + base64(output) + "\"";
  out += "}";
  return out;
}

int batch(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (!a.starts_with("--timeout=")) {
      probe::err("usage: batch [--timeout=SECONDS]\n");
      return 2;
    }
  }
  std::string line;
  while (probe::readLine(line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    probe::out(batchLine(line), "\n");
    std::fflush(stdout);
  }
  return 0;
}

probe::ModeRegistrar regRender("render", "[--missingkey=default|invalid|zero|error] TEMPLATE_FILE [DATA_JSON_FILE]",
                               render);
probe::ModeRegistrar regBatch("batch", "[--timeout=SECONDS]", batch);

}  // namespace
