/*
 * Reads the text form of a screen library into a LibrarySource and prints one back as text.
 * Reading has three stages: Lexer cuts the text into lines of tokens, SourceParser decides which
 * record a line belongs to, and RecordParser puts its arguments into the record's fields. Printer
 * goes the other way with FieldTexts. Both directions walk a record through the same describe
 * function, so they share field names and order. The parser carries the open object, the current
 * item and the open regions from line to line, so the order of lines matters.
 */
#include "tools/vvdc/library_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <variant>

#include "tools/vvdc/library_image.h"

namespace qv::vvdc {

using namespace qv::screenkit;

namespace {

// ---- Tokens ----------------------------------------------------------------------------

struct Token {
  // text serves identifiers, strings and raw bytes, value serves numbers; character literals
  // become numbers as well.
  enum Type { ident, number, string, raw, equals } type = ident;
  std::string text;  // identifier, string bytes or raw bytes
  long long value = 0;
  int line = 0;
};

// A line of the source after joining: it may span several lines of text, and number is that of its
// first token.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Lexer {
 public:
  Lexer(std::string_view text, Diagnostics& diags) : s_(text), diags_(diags) {}

  // Stops at the first token that cannot be read and returns false; blank lines and lines with
  // only a comment give no Line.
  bool lines(std::vector<Line>& out) {
    Line cur;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\n') {
        ++pos_;
        ++line_;
        // A moved-from Line is not left to chance: the next statement puts a fresh one in its
        // place.
        if (!cur.tokens.empty()) out.push_back(std::move(cur));
        cur = Line{};
        continue;
      }
      // A backslash with only blanks behind it joins the next line. cur is kept, so the tokens
      // gather in one Line, while line_ still counts on for the messages.
      if (c == '\\' && rest_is_line_end()) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        if (pos_ < s_.size()) ++pos_, ++line_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
        continue;
      }
      // Stops in front of the newline, so that the next turn ends the line in the usual way.
      if (c == '#') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      if (cur.tokens.empty()) cur.number = line_;
      Token t;
      t.line = line_;
      if (!token(t)) return false;
      cur.tokens.push_back(std::move(t));
    }
    // The last line may lack its newline.
    if (!cur.tokens.empty()) out.push_back(std::move(cur));
    return true;
  }

 private:
  bool rest_is_line_end() const {
    for (std::size_t i = pos_ + 1; i < s_.size() && s_[i] != '\n'; ++i)
      if (s_[i] != ' ' && s_[i] != '\t' && s_[i] != '\r') return false;
    return true;
  }
  bool error(const std::string& what) {
    diags_.push_back({line_, what});
    return false;
  }
  // Entered with pos_ on the backslash; on success pos_ stands behind the whole escape.
  bool escape(std::string& out) {
    if (++pos_ >= s_.size()) return error("unfinished escape");
    const char e = s_[pos_++];
    switch (e) {
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case '0': out.push_back('\0'); return true;
      case '\\': case '"': case '\'': out.push_back(e); return true;
      case 'x': {
        // Exactly two digits are taken, so "\x41B" is the byte 41 followed by the letter B. The
        // length is tested first, since the two digits are read by index.
        if (pos_ + 2 > s_.size() || hex_digit(s_[pos_]) < 0 || hex_digit(s_[pos_ + 1]) < 0)
          return error("\\x needs two hex digits");
        out.push_back(static_cast<char>(hex_digit(s_[pos_]) * 16 + hex_digit(s_[pos_ + 1])));
        pos_ += 2;
        return true;
      }
      default: return error(std::string("unknown escape \\") + e);
    }
  }
  // Used for strings, character literals and raw bytes. Entered with pos_ on the opening quote,
  // left with it behind the closing one; an escaped quote does not close, as escape has already
  // passed it.
  bool quoted(char close, std::string& out) {
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != close) {
      if (s_[pos_] == '\n') return error("string not closed on its line");
      if (s_[pos_] == '\\') {
        if (!escape(out)) return false;
      } else {
        out.push_back(s_[pos_++]);
      }
    }
    if (pos_ >= s_.size()) return error("string not closed");
    ++pos_;
    return true;
  }
  // "ab"*3 stands for "ababab" (long pictures stay readable).
  bool repeat(std::string& text) {
    // Looks ahead with its own position. When no star follows, pos_ has not moved and the text
    // stays as it is.
    std::size_t at = pos_;
    while (at < s_.size() && (s_[at] == ' ' || s_[at] == '\t')) ++at;
    if (at >= s_.size() || s_[at] != '*') return true;
    ++at;
    while (at < s_.size() && (s_[at] == ' ' || s_[at] == '\t')) ++at;
    // The loop stops as soon as n passes 1000, so a long run of digits cannot overflow: 99999
    // stops at 9999 and is refused.
    int n = 0;
    const std::size_t digits = at;
    while (at < s_.size() && s_[at] >= '0' && s_[at] <= '9' && n <= 1000) n = n * 10 + (s_[at++] - '0');
    if (at == digits || n < 1 || n > 1000) return error("a string repeat takes a count from 1 to 1000");
    // The copy is needed because text itself grows in the loop, which starts at 1 as the text
    // already stands there once.
    const std::string once = text;
    for (int i = 1; i < n; ++i) text += once;
    pos_ = at;
    return true;
  }
  bool token(Token& t) {
    const char c = s_[pos_];
    if (c == '=') {
      t.type = Token::equals;
      ++pos_;
      return true;
    }
    if (c == '"') {
      t.type = Token::string;
      if (!quoted('"', t.text)) return false;
      return repeat(t.text);
    }
    if (c == '\'') {
      std::string ch;
      if (!quoted('\'', ch)) return false;
      // Refuses both '' and 'ab'. An escape counts as the one character it stands for.
      if (ch.size() != 1) return error("a character literal holds one character");
      t.type = Token::number;
      // Read as unsigned, so '\xFF' is 255 and not -1.
      t.value = static_cast<unsigned char>(ch[0]);
      return true;
    }
    // Must be tested before identifiers, or the x would be taken as a name and the quotes as a
    // string of their own.
    if (c == 'x' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {
      t.type = Token::raw;
      ++pos_;
      std::string hex;
      if (!quoted('"', hex)) return false;
      std::string digits;
      // Blanks are dropped before the digits are paired, so x"01 FF" and x"01FF" are the same two
      // bytes.
      for (char h : hex)
        if (h != ' ' && h != '\t') digits.push_back(h);
      if (digits.size() % 2 != 0) return error("raw bytes need two hex digits each");
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
        if (hi < 0 || lo < 0) return error("raw bytes hold hex digits only");
        t.text.push_back(static_cast<char>(hi * 16 + lo));
      }
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      t.type = Token::number;
      std::size_t end = pos_ + (c == '-' ? 1 : 0);
      int base = 10;
      // The prefix comes after an optional minus, so -0x10 is -16.
      if (end + 1 < s_.size() && s_[end] == '0' && (s_[end + 1] == 'x' || s_[end + 1] == 'X')) {
        base = 16;
        end += 2;
      }
      const std::size_t digits_at = end;
      long long v = 0;
      while (end < s_.size()) {
        // hex_digit serves both bases. In base 10 a letter is out of range and ends the number:
        // 12ab gives the number 12 and then the identifier ab.
        const int d = hex_digit(s_[end]);
        if (d < 0 || d >= base) break;
        v = v * base + d;
        // Tested at each digit, so v never nears the limit of long long. The exact range depends
        // on the field and is checked in RecordParser::integer.
        if (v > (1LL << 40)) return error("number too large");
        ++end;
      }
      // Catches a lone minus and a 0x with nothing behind it.
      if (end == digits_at) return error("a number needs digits");
      t.value = c == '-' ? -v : v;
      pos_ = end;
      return true;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.type = Token::ident;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
        t.text.push_back(s_[pos_++]);
      return true;
    }
    return error(std::string("unexpected character '") + c + "'");
  }

  // A view only: the text must stay in place while the lexer runs. The tokens hold copies and do
  // not depend on it.
  std::string_view s_;
  Diagnostics& diags_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// ---- Records from tokens ----------------------------------------------------------------

struct Arg {
  std::string name;  // empty: a bare value
  Token value;
  bool used = false;
};

// Read by the parser to turn a word into a kind and by the printer to turn a kind into a word, so
// a name added here works in both directions.
const std::map<std::string, int>& item_kind_names() {
  static const std::map<std::string, int> names = {
      {"field", item_field}, {"text", item_text_kind}, {"line", item_line},
      {"box", item_box},     {"region", item_region},  {"textarea", item_textarea}};
  return names;
}

// Assigns the arguments of one record line to its fields.
class RecordParser {
 public:
  // positional_ points into args, so the caller's vector must not grow or shrink while the parser
  // lives.
  RecordParser(std::vector<Arg>& args, const std::string& keyword, int line,
               const std::set<std::string>& derived, Diagnostics& diags)
      : args_(args), keyword_(keyword), line_(line), derived_(derived), diags_(diags) {
    for (auto& a : args_)
      if (a.name.empty()) positional_.push_back(&a);
  }

  // Takes signed and unsigned spellings of the same 16 bits: 65535 and -1 store the same value. A
  // field without an argument keeps what it has.
  void i16(const char* name, std::int16_t& v) {
    if (const Token* t = next(name)) v = static_cast<std::int16_t>(integer(*t, name, -32768, 65535));
  }
  void i32(const char* name, std::int32_t& v) {
    // The range runs from the lowest signed to the highest unsigned value, and the double cast
    // keeps the bits: 0xFFFFFFFF becomes -1.
    if (const Token* t = next(name))
      v = static_cast<std::int32_t>(static_cast<std::uint32_t>(
          integer(*t, name, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max())));
  }
  void u8(const char* name, std::uint8_t& v) {
    if (const Token* t = next(name)) v = static_cast<std::uint8_t>(integer(*t, name, -128, 255));
  }
  template <std::size_t N>
  void raw(const char* name, Raw<N>& v) {
    const Token* t = next(name);
    if (!t) return;
    if (t->type != Token::raw) return fault(std::string(name) + " takes raw bytes x\"...\"");
    if (t->text.size() > N) return fault(std::string(name) + " holds at most " + std::to_string(N) + " bytes");
    // The field is cleared first, so a value shorter than N is filled up with zeros.
    v = {};
    for (std::size_t i = 0; i < t->text.size(); ++i) v[i] = static_cast<std::uint8_t>(t->text[i]);
  }
  void str(const char* name, Str& s, int max) {
    const Token* t = next(name);
    if (!t) return;
    if (t->type != Token::string) return fault(std::string(name) + " takes a string");
    // max counts a closing zero byte as well, so a field with max 16 takes 15 characters.
    if (static_cast<int>(t->text.size()) + 1 > max)
      return fault(std::string(name) + " holds at most " + std::to_string(max - 1) + " characters");
    s.bytes = t->text;
  }

  // To be called after describe has asked for all fields; what is still unused then fits no field.
  // A name given twice ends here too, since next takes one argument per field.
  void finish() {
    if (positional_index_ < positional_.size())
      fault("more bare values than " + keyword_ + " has fields");
    for (auto& a : args_)
      if (!a.name.empty() && !a.used) fault(keyword_ + " has no field " + a.name);
  }

 private:
  // Called once for each field in order. A named argument wins; a bare value goes to a field only
  // while all fields before it took bare values too. With fields a, b and c, "5 7 c=9" sets all
  // three, but in "a=1 5" the 5 meets b at index 1 while positional_index_ is still 0, and finish
  // reports it.
  const Token* next(const char* name) {
    const std::size_t index = field_index_++;
    const bool is_derived = derived_.count(name) != 0;
    for (auto& a : args_)
      if (!a.used && a.name == name) {
        // Marked even for a derived field, so that finish does not report the same argument again.
        a.used = true;
        if (is_derived) fault(std::string(name) + " is worked out by the compiler");
        return is_derived ? nullptr : &a.value;
      }
    if (!is_derived && positional_index_ < positional_.size() && index == positional_index_) {
      positional_[positional_index_]->used = true;
      return &positional_[positional_index_++]->value;
    }
    return nullptr;
  }
  long long integer(const Token& t, const char* name, long long lo, long long hi) {
    // Only a field called kind takes a word; a word outside the list falls through to the "takes a
    // number" message.
    if (t.type == Token::ident && std::strcmp(name, "kind") == 0) {
      auto it = item_kind_names().find(t.text);
      if (it != item_kind_names().end()) return it->second;
    }
    // After a fault a 0 is returned so that the rest of the line is still checked; the message
    // alone makes the whole parse fail.
    if (t.type != Token::number) {
      fault(std::string(name) + " takes a number");
      return 0;
    }
    if (t.value < lo || t.value > hi) {
      fault(std::string(name) + " is out of range");
      return 0;
    }
    return t.value;
  }
  void fault(const std::string& what) { diags_.push_back({line_, what}); }

  std::vector<Arg>& args_;
  std::vector<Arg*> positional_;
  std::string keyword_;
  int line_;
  const std::set<std::string>& derived_;
  Diagnostics& diags_;
  std::size_t field_index_ = 0;
  std::size_t positional_index_ = 0;
};

// The fields the compiler fills in. The parser refuses them and the printer leaves them out, so
// both must use the same set for the same record.
const std::set<std::string> no_derived;
const std::set<std::string> header_derived = {"attribute_offset"};
const std::set<std::string> entry_derived = {"offset", "name_length", "name"};
const std::set<std::string> head_derived = {"item_count", "pool1", "pool2", "name"};
const std::set<std::string> item_derived = {"nested"};

// Takes the lines in order and keeps where it stands. A fault is noted and parsing goes on, so one
// run reports faults from many lines.
class SourceParser {
 public:
  SourceParser(LibrarySource& lib, Diagnostics& diags) : lib_(lib), diags_(diags) {}

  void line(const Line& ln) {
    line_ = ln.number;
    const Token& kw = ln.tokens.front();
    if (kw.type != Token::ident) return fault("a line starts with a record keyword");
    std::vector<Arg> args;
    // Three tokens "name = value" become one named argument, any other token a bare one: "field
    // left=5" gives the bare value field and left with 5.
    for (std::size_t i = 1; i < ln.tokens.size();) {
      Arg a;
      if (ln.tokens[i].type == Token::ident && i + 1 < ln.tokens.size() && ln.tokens[i + 1].type == Token::equals) {
        if (i + 2 >= ln.tokens.size()) return fault(ln.tokens[i].text + "= needs a value");
        a.name = ln.tokens[i].text;
        a.value = ln.tokens[i + 2];
        i += 3;
      } else if (ln.tokens[i].type == Token::equals) {
        return fault("= without a field name");
      } else {
        a.value = ln.tokens[i];
        i += 1;
      }
      // Catches "name = =", where the token taken as the value is itself an equals sign.
      if (a.value.type == Token::equals) return fault("= without a value");
      args.push_back(std::move(a));
    }
    record(kw.text, args);
  }

  void finish() {
    if (object_) fault("object \"" + object_->name + "\" has no end");
  }

 private:
  // describe calls the parser once for each field of r, which is how one parser serves every
  // record type.
  template <class R>
  void parse(R& r, const std::string& kw, std::vector<Arg>& args, const std::set<std::string>& derived = no_derived) {
    RecordParser p(args, kw, line_, derived, diags_);
    describe(p, r);
    p.finish();
  }

  void record(const std::string& kw, std::vector<Arg>& args) {
    // Tested before anything else, so an object line inside an open object reaches start_object,
    // which reports the missing end.
    if (kw == "object") return start_object(args);
    if (!object_) {
      if (kw == "header") return parse(lib_.header, kw, args, header_derived);
      if (kw == "attributes") return parse(lib_.attributes, kw, args);
      if (kw == "attributes2") return parse(lib_.attributes2, kw, args);
      if (kw == "attribute_names") return parse(lib_.attribute_names, kw, args);
      return fault("\"" + kw + "\" outside an object");
    }
    ObjectRecords& o = object_->records;
    // A repeated record is reported and then still parsed, so its own fields are checked as well.
    if (kw == "start") return once(seen_start_, kw), parse(o.start, kw, args);
    if (kw == "frame") return once(seen_frame_, kw), parse(o.frame, kw, args);
    if (kw == "head") return once(seen_head_, kw), parse(o.head, kw, args, head_derived);
    if (kw == "end") {
      parse(o.end, kw, args);
      if (!regions_.empty()) fault("region without endregion");
      // Closes the object: until the next object line, only the library's own records are
      // accepted.
      object_ = nullptr;
      return;
    }
    if (kw == "shadow") return extra<Shadow>(kw, args);
    if (kw == "style") return extra<WindowStyle>(kw, args);
    if (kw == "inner") return extra<InnerWindow>(kw, args);
    if (kw == "skip17") return extra<Skipped17>(kw, args);
    if (kw == "skip7") return extra<Skipped7>(kw, args);
    if (kw == "item") {
      // A new item goes to the innermost open region, or to the object when none is open.
      auto& list = regions_.empty() ? o.items : regions_.back()->nested;
      list.emplace_back();
      // Points into the vector and holds only until that vector grows, so it is set anew for each
      // item. The pointers in regions_ stay good while a region is open, because new items then go
      // into its nested list and not into the list that holds it.
      item_ = &list.back();
      parse(item_->head, kw, args, item_derived);
      return;
    }
    if (kw == "endregion") {
      if (regions_.empty()) return fault("endregion without a region");
      regions_.pop_back();
      // Field records right after endregion belong to no item, so they are refused until the next
      // item line.
      item_ = nullptr;
      return;
    }
    static const std::set<std::string> item_records = {"field",  "picture", "text",      "region",
                                                       "choice", "range",   "extension", "skip13"};
    // Tested ahead of item_, so a misspelt keyword is called unknown even before the first item.
    if (!item_records.count(kw)) return fault("unknown record \"" + kw + "\"");
    if (!item_) return fault("\"" + kw + "\" before the first item");
    const int kind = item_->head.kind;
    if (kw == "field") return need(has_field_record(item_->head.kind), kw), parse(item_->field, kw, args);
    if (kw == "picture") return need(kind == item_field, kw), parse(item_->picture, kw, args);
    if (kw == "text") return need(kind == item_text_kind, kw), parse(item_->text, kw, args);
    if (kw == "region") {
      need(kind == item_region, kw);
      if (!regions_.empty()) fault("a region inside a region");
      parse(item_->region, kw, args);
      // From here on items become cells of this region, until endregion takes it off.
      regions_.push_back(item_);
      return;
    }
    if (kw == "choice") return sub<ChoiceList>(kw, args);
    if (kw == "range") return sub<Range>(kw, args);
    if (kw == "extension") return sub<FieldExtension>(kw, args);
    // The set above let only known keywords through, so skip13 is the one left.
    return sub<Skipped13>(kw, args);
  }

  void start_object(std::vector<Arg>& args) {
    if (object_) fault("object \"" + object_->name + "\" has no end");
    if (args.empty() || !args[0].name.empty() || args[0].value.type != Token::string)
      return fault("object needs its name in quotes");
    lib_.objects.emplace_back();
    object_ = &lib_.objects.back();
    object_->name = args[0].value.text;
    object_->line = line_;
    // The name has been taken, so it is removed before the rest is read as fields of the directory
    // entry.
    args.erase(args.begin());
    for (const auto& a : args)
      if (a.name.empty()) return fault("object takes its name, then named fields");
    parse(object_->entry, "object", args, entry_derived);
    // The state of the previous object must not carry over: its flags would report false repeats,
    // and its item and regions would take records of this one.
    seen_start_ = seen_frame_ = seen_head_ = false;
    item_ = nullptr;
    regions_.clear();
  }
  // Extras of all types go into one list, which keeps the order they were written in.
  template <class R>
  void extra(const std::string& kw, std::vector<Arg>& args) {
    if (!object_->records.items.empty()) return fault(kw + " must come before the items");
    R r;
    parse(r, kw, args);
    object_->records.extras.emplace_back(std::move(r));
  }
  // As with extras, the order of these records under an item is kept, whatever their types.
  template <class R>
  void sub(const std::string& kw, std::vector<Arg>& args) {
    need(has_field_record(item_->head.kind), kw);
    R r;
    parse(r, kw, args);
    item_->subs.emplace_back(std::move(r));
  }
  void once(bool& seen, const std::string& kw) {
    if (seen) fault(kw + " given twice");
    seen = true;
  }
  // Only reports; the caller goes on and parses the record, so faults in its fields show up in the
  // same run.
  void need(bool ok, const std::string& kw) {
    if (!ok) fault(kw + " does not belong to an item of kind " + std::to_string(item_->head.kind));
  }
  void fault(const std::string& what) { diags_.push_back({line_, what}); }

  LibrarySource& lib_;
  Diagnostics& diags_;
  int line_ = 0;
  SourceObject* object_ = nullptr;
  ItemRecords* item_ = nullptr;
  std::vector<ItemRecords*> regions_;
  bool seen_start_ = false, seen_frame_ = false, seen_head_ = false;
};

// ---- Printing ----------------------------------------------------------------------------

std::string quote(const std::string& bytes) {
  // The result can be read back by Lexer::quoted. Bytes outside 32 to 126 become two-digit hex
  // escapes, so a newline is written \x0A and the string stays on its line.
  std::string out = "\"";
  // Unsigned, or bytes from 128 up would be negative and print as more than two digits.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

// Goes by the field's name alone: a name that contains flag or option is printed in hex.
bool shows_hex(const char* name) { return std::strstr(name, "flag") || std::strstr(name, "option"); }

// Collects each field's printed value, in field order.
class FieldTexts {
 public:
  std::vector<std::pair<const char*, std::string>> fields;

  // Passes the value and its 16 bits side by side. For a flags field -32768 prints as 0x8000,
  // which RecordParser::i16 accepts.
  void i16(const char* name, const std::int16_t& v) { integer(name, v, static_cast<std::uint16_t>(v)); }
  void i32(const char* name, const std::int32_t& v) { integer(name, v, static_cast<std::uint32_t>(v)); }
  void u8(const char* name, const std::uint8_t& v) {
    const bool character = std::strncmp(name, "char", 4) == 0 || std::strcmp(name, "menu1") == 0;
    // Blanks, quotes, backslashes and unprintable bytes are given as numbers, so a character
    // literal here never needs an escape.
    if (character && v > 32 && v < 127 && v != '\'' && v != '\\')
      fields.emplace_back(name, std::string("'") + static_cast<char>(v) + "'");
    else
      fields.emplace_back(name, std::to_string(v));
  }
  template <std::size_t N>
  void raw(const char* name, const Raw<N>& v) {
    // Zeros at the end are left out, as the parser fills up with zeros: 01 00 02 00 00 prints as
    // x"01 00 02", and a field of zeros as x"".
    std::size_t n = N;
    while (n > 0 && v[n - 1] == 0) --n;
    std::string out = "x\"";
    for (std::size_t i = 0; i < n; ++i) {
      char buf[4];
      std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", v[i]);
      out += buf;
    }
    fields.emplace_back(name, out + "\"");
  }
  void str(const char* name, const Str& s, int) { fields.emplace_back(name, quote(s.bytes)); }

 private:
  void integer(const char* name, long long value, unsigned long long bits) {
    if (shows_hex(name) && value != 0) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "0x%llX", bits);
      fields.emplace_back(name, buf);
    } else {
      fields.emplace_back(name, std::to_string(value));
    }
  }
};

// Gives one pair of name and text for each field, in the order describe visits them. The copy is
// there because describe works on a record that can be changed, while r is const.
template <class R>
std::vector<std::pair<const char*, std::string>> texts_of(const R& r) {
  FieldTexts t;
  R copy = r;
  describe(t, copy);
  return t.fields;
}

class Printer {
 public:
  std::string out;

  // Prints the fields that differ from a fresh record, leaving out the derived ones. With
  // `bare_first` the first field is printed as a bare value.
  template <class R>
  void record(int indent, const std::string& kw, const R& r, const std::set<std::string>& derived = no_derived,
              bool bare_first = false, const std::string& lead = "") {
    // Compares the printed texts with those of a fresh record. The parser also starts from a fresh
    // record, so a field left out comes back with the same value.
    const auto now = texts_of(r);
    const auto fresh = texts_of(R{});
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    print_fields(kw + lead, now, fresh, derived, bare_first);
  }
  // A record left out of the text when all its fields are as a fresh one's.
  template <class R>
  void optional(int indent, const std::string& kw, const R& r, const std::set<std::string>& derived = no_derived) {
    const auto now = texts_of(r);
    const auto fresh = texts_of(R{});
    // A derived field does not count as a difference, so a header that differs only in its
    // attribute offset is left out.
    bool differs = false;
    for (std::size_t i = 0; i < now.size(); ++i)
      differs = differs || (!derived.count(now[i].first) && now[i].second != fresh[i].second);
    if (!differs) return;
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    print_fields(kw, now, fresh, derived, false);
  }

  // now and fresh come from the same record type, so the same index is the same field in both.
  void print_fields(const std::string& lead, const std::vector<std::pair<const char*, std::string>>& now,
                    const std::vector<std::pair<const char*, std::string>>& fresh,
                    const std::set<std::string>& derived, bool bare_first) {
    out += lead;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (derived.count(now[i].first) || now[i].second == fresh[i].second) continue;
      // Only the first field can go without its name, because the parser gives the first bare
      // value to the first field. When it equals the fresh value it is left out and the others
      // follow by name.
      if (bare_first && i == 0)
        out += " " + now[i].second;
      else
        out += std::string(" ") + now[i].first + "=" + now[i].second;
    }
    out += "\n";
  }
  void item(int indent, const ItemRecords& it) {
    std::string kind;
    // A kind without a name leaves the string empty, and the number is then printed as an ordinary
    // field.
    for (const auto& [name, value] : item_kind_names())
      if (value == it.head.kind) kind = name;
    ItemHead head = it.head;
    std::string lead;
    if (!kind.empty()) {
      lead = " " + kind;
      // Done on a copy, so that the kind already printed as a word does not follow again as a
      // number. Further down, it.head still has the real kind.
      head.kind = 0;
    }
    record(indent, "item", head, item_derived, false, lead);
    // The same conditions as in SourceParser::record, so no record is printed that the parser
    // would refuse for this kind of item.
    if (has_field_record(it.head.kind)) record(indent + 1, "field", it.field);
    if (it.head.kind == item_field) record(indent + 1, "picture", it.picture, no_derived, true);
    if (it.head.kind == item_text_kind) record(indent + 1, "text", it.text, no_derived, true);
    if (has_field_record(it.head.kind))
      for (const auto& sub : it.subs) {
        if (auto* c = std::get_if<ChoiceList>(&sub)) record(indent + 1, "choice", *c);
        if (auto* r = std::get_if<Range>(&sub)) record(indent + 1, "range", *r);
        if (auto* e = std::get_if<FieldExtension>(&sub)) record(indent + 1, "extension", *e);
        if (auto* k = std::get_if<Skipped13>(&sub)) record(indent + 1, "skip13", *k, no_derived, true);
      }
    if (it.head.kind == item_region) {
      record(indent + 1, "region", it.region);
      // Cells stand between the region record and endregion, as the parser opens the region at the
      // one and closes it at the other.
      for (const auto& child : it.nested) item(indent + 1, child);
      out.append(static_cast<std::size_t>(indent + 1) * 2, ' ');
      out += "endregion\n";
    }
  }

  void object(const SourceObject& o) {
    // Worked out on a copy: the object itself stays as it was read and can be compared with what
    // the compiler would write.
    SourceObject derived = o;
    derive_object(derived);
    const ObjectHead& was = o.records.head;
    const ObjectHead& now = derived.records.head;
    out += "\n";
    // Notes start with #, so the lexer passes over them. A stored item_count of 5 where 4 is
    // worked out prints "# stored item_count=5, the compiler writes 4".
    auto note = [&](const char* what, long long stored, long long worked) {
      if (stored != worked)
        out += "# stored " + std::string(what) + "=" + std::to_string(stored) + ", the compiler writes " +
               std::to_string(worked) + "\n";
    };
    note("item_count", was.item_count, now.item_count);
    note("pool1", was.pool1, now.pool1);
    note("pool2", was.pool2, now.pool2);
    // The head's name is not printed as a field, so a stored one that differs from the directory's
    // would otherwise go unseen.
    if (was.name.bytes != o.name) out += "# stored head name " + quote(was.name.bytes) + "\n";
    record(0, "object", o.entry, entry_derived, false, " " + quote(o.name));
    const ObjectRecords& r = o.records;
    optional(1, "start", r.start);
    record(1, "frame", r.frame);
    record(1, "head", r.head, head_derived);
    // Printed ahead of the items, since the parser refuses these records once the object has an
    // item.
    for (const auto& x : r.extras) {
      if (auto* s = std::get_if<Shadow>(&x)) record(1, "shadow", *s);
      if (auto* w = std::get_if<WindowStyle>(&x)) record(1, "style", *w);
      if (auto* i = std::get_if<InnerWindow>(&x)) record(1, "inner", *i);
      if (auto* k = std::get_if<Skipped17>(&x)) record(1, "skip17", *k, no_derived, true);
      if (auto* k = std::get_if<Skipped7>(&x)) record(1, "skip7", *k);
    }
    for (const auto& it : r.items) item(1, it);
    record(0, "end", r.end);
  }
};

}  // namespace

bool parse_library_text(std::string_view text, LibrarySource& lib, Diagnostics& diags) {
  const std::size_t before = diags.size();
  std::vector<Line> lines;
  // Without a full set of tokens nothing is parsed, so after such a fault lib is untouched and
  // only that one message is added.
  if (!Lexer(text, diags).lines(lines)) return false;
  SourceParser parser(lib, diags);
  for (const auto& ln : lines) parser.line(ln);
  // An object still open after the last line can only be noticed here.
  parser.finish();
  return diags.size() == before;
}

std::string print_library_text(const LibrarySource& lib) {
  Printer p;
  p.out = "# screen library\n";
  // The four records of the library come before the first object, as the parser accepts them only
  // outside one. One that has only default values is left out.
  p.optional(0, "header", lib.header, header_derived);
  p.optional(0, "attributes", lib.attributes);
  p.optional(0, "attributes2", lib.attributes2);
  p.optional(0, "attribute_names", lib.attribute_names);
  for (const auto& o : lib.objects) p.object(o);
  return p.out;
}

}  // namespace qv::vvdc
