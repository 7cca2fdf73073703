/*
 * One macro list drives the keyword data: it is expanded here into the Keyword enumerators and
 * their count, and in lexer_keyword_table.hpp into the spellings, so an enumerator's number is
 * also the index of its text. A word goes through find_keyword to a Keyword, and keyword_text
 * leads back to the spelling. For words that may not be keywords, UpperWord holds an upper-cased
 * form for repeated comparisons, upper_equals answers a single comparison, and upper_copy returns
 * a string the caller owns.
 */
#pragma once

// COBOL keywords: one identity for every word the lexer and the parsers react to, found once
// by the lexer and carried on the token (Token::keyword), so that parsers compare identities
// instead of upper-casing words; and the upper-casing of words that are no keywords.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrevan::lexer {

// A forward declaration is enough because this header only takes a Token by reference. The
// UpperWord constructor that reads token.value is defined in lexer_keywords.cpp, which includes
// ostrevan/lexer.hpp.
struct Token;

// KEYWORD(enumerator, spelling): the enumerator is the upper-case spelling with '-' as '_' (and a
// trailing '_' where the spelling is a common macro name).
#define OSTREVAN_KEYWORDS(KEYWORD)                \
  KEYWORD(ACCEPT, "ACCEPT")                       \
  KEYWORD(ACCESS, "ACCESS")                       \
  KEYWORD(ADD, "ADD")                             \
  KEYWORD(ADDRESS, "ADDRESS")                     \
  KEYWORD(AFTER, "AFTER")                         \
  KEYWORD(ALL, "ALL")                             \
  KEYWORD(ALLOCATE, "ALLOCATE")                   \
  KEYWORD(ALPHABET, "ALPHABET")                   \
  KEYWORD(ALSO, "ALSO")                           \
  KEYWORD(ALTER, "ALTER")                         \
  KEYWORD(ALTERNATE, "ALTERNATE")                 \
  KEYWORD(AND, "AND")                             \
  KEYWORD(ARE, "ARE")                             \
  KEYWORD(AREA, "AREA")                           \
  KEYWORD(AREAS, "AREAS")                         \
  KEYWORD(AS, "AS")                               \
  KEYWORD(ASCENDING, "ASCENDING")                 \
  KEYWORD(ASSIGN, "ASSIGN")                       \
  KEYWORD(AT, "AT")                               \
  KEYWORD(AUTHOR, "AUTHOR")                       \
  KEYWORD(BEFORE, "BEFORE")                       \
  KEYWORD(BEGIN, "BEGIN")                         \
  KEYWORD(BINARY, "BINARY")                       \
  KEYWORD(BLANK, "BLANK")                         \
  KEYWORD(BLOCK, "BLOCK")                         \
  KEYWORD(BY, "BY")                               \
  KEYWORD(CALL, "CALL")                           \
  KEYWORD(CANCEL, "CANCEL")                       \
  KEYWORD(CD, "CD")                               \
  KEYWORD(CHARACTER, "CHARACTER")                 \
  KEYWORD(CHARACTERS, "CHARACTERS")               \
  KEYWORD(CLASS, "CLASS")                         \
  KEYWORD(CLOSE, "CLOSE")                         \
  KEYWORD(CODE_SET, "CODE-SET")                   \
  KEYWORD(COLLATING, "COLLATING")                 \
  KEYWORD(COMP, "COMP")                           \
  KEYWORD(COMP_1, "COMP-1")                       \
  KEYWORD(COMP_2, "COMP-2")                       \
  KEYWORD(COMP_3, "COMP-3")                       \
  KEYWORD(COMP_4, "COMP-4")                       \
  KEYWORD(COMP_5, "COMP-5")                       \
  KEYWORD(COMPUTATIONAL, "COMPUTATIONAL")         \
  KEYWORD(COMPUTATIONAL_1, "COMPUTATIONAL-1")     \
  KEYWORD(COMPUTATIONAL_2, "COMPUTATIONAL-2")     \
  KEYWORD(COMPUTATIONAL_3, "COMPUTATIONAL-3")     \
  KEYWORD(COMPUTATIONAL_4, "COMPUTATIONAL-4")     \
  KEYWORD(COMPUTATIONAL_5, "COMPUTATIONAL-5")     \
  KEYWORD(COMPUTE, "COMPUTE")                     \
  KEYWORD(CONFIGURATION, "CONFIGURATION")         \
  KEYWORD(CONSTANT, "CONSTANT")                   \
  KEYWORD(CONTENT, "CONTENT")                     \
  KEYWORD(CONTINUE, "CONTINUE")                   \
  KEYWORD(CONVERTING, "CONVERTING")               \
  KEYWORD(COPY, "COPY")                           \
  KEYWORD(CORR, "CORR")                           \
  KEYWORD(CORRESPONDING, "CORRESPONDING")         \
  KEYWORD(COUNT, "COUNT")                         \
  KEYWORD(CURRENCY, "CURRENCY")                   \
  KEYWORD(DATA, "DATA")                           \
  KEYWORD(DATE, "DATE")                           \
  KEYWORD(DATE_COMPILED, "DATE-COMPILED")         \
  KEYWORD(DATE_WRITTEN, "DATE-WRITTEN")           \
  KEYWORD(DECIMAL_POINT, "DECIMAL-POINT")         \
  KEYWORD(DECLARATIVES, "DECLARATIVES")           \
  KEYWORD(DELETE, "DELETE")                       \
  KEYWORD(DELIMITED, "DELIMITED")                 \
  KEYWORD(DELIMITER, "DELIMITER")                 \
  KEYWORD(DEPENDING, "DEPENDING")                 \
  KEYWORD(DESCENDING, "DESCENDING")               \
  KEYWORD(DISPLAY, "DISPLAY")                     \
  KEYWORD(DISPLAY_1, "DISPLAY-1")                 \
  KEYWORD(DIVIDE, "DIVIDE")                       \
  KEYWORD(DIVISION, "DIVISION")                   \
  KEYWORD(DOWN, "DOWN")                           \
  KEYWORD(DUPLICATES, "DUPLICATES")               \
  KEYWORD(DYNAMIC, "DYNAMIC")                     \
  KEYWORD(EJECT, "EJECT")                         \
  KEYWORD(ELSE, "ELSE")                           \
  KEYWORD(END, "END")                             \
  KEYWORD(END_ACCEPT, "END-ACCEPT")               \
  KEYWORD(END_ADD, "END-ADD")                     \
  KEYWORD(END_CALL, "END-CALL")                   \
  KEYWORD(END_COMPUTE, "END-COMPUTE")             \
  KEYWORD(END_DELETE, "END-DELETE")               \
  KEYWORD(END_DISPLAY, "END-DISPLAY")             \
  KEYWORD(END_DIVIDE, "END-DIVIDE")               \
  KEYWORD(END_EVALUATE, "END-EVALUATE")           \
  KEYWORD(END_EXEC, "END-EXEC")                   \
  KEYWORD(END_IF, "END-IF")                       \
  KEYWORD(END_INVOKE, "END-INVOKE")               \
  KEYWORD(END_JSON, "END-JSON")                   \
  KEYWORD(END_MULTIPLY, "END-MULTIPLY")           \
  KEYWORD(END_OF_PAGE, "END-OF-PAGE")             \
  KEYWORD(END_PERFORM, "END-PERFORM")             \
  KEYWORD(END_READ, "END-READ")                   \
  KEYWORD(END_RECEIVE, "END-RECEIVE")             \
  KEYWORD(END_RETURN, "END-RETURN")               \
  KEYWORD(END_REWRITE, "END-REWRITE")             \
  KEYWORD(END_SEARCH, "END-SEARCH")               \
  KEYWORD(END_START, "END-START")                 \
  KEYWORD(END_STRING, "END-STRING")               \
  KEYWORD(END_SUBTRACT, "END-SUBTRACT")           \
  KEYWORD(END_UNSTRING, "END-UNSTRING")           \
  KEYWORD(END_WRITE, "END-WRITE")                 \
  KEYWORD(END_XML, "END-XML")                     \
  KEYWORD(ENTRY, "ENTRY")                         \
  KEYWORD(ENVIRONMENT, "ENVIRONMENT")             \
  KEYWORD(EOP, "EOP")                             \
  KEYWORD(EQUAL, "EQUAL")                         \
  KEYWORD(ERROR, "ERROR")                         \
  KEYWORD(EVALUATE, "EVALUATE")                   \
  KEYWORD(EXCEPTION, "EXCEPTION")                 \
  KEYWORD(EXEC, "EXEC")                           \
  KEYWORD(EXECUTE, "EXECUTE")                     \
  KEYWORD(EXIT, "EXIT")                           \
  KEYWORD(EXTEND, "EXTEND")                       \
  KEYWORD(EXTERNAL, "EXTERNAL")                   \
  KEYWORD(FALSE_, "FALSE")                        \
  KEYWORD(FD, "FD")                               \
  KEYWORD(FILE, "FILE")                           \
  KEYWORD(FILE_CONTROL, "FILE-CONTROL")           \
  KEYWORD(FILLER, "FILLER")                       \
  KEYWORD(FIRST, "FIRST")                         \
  KEYWORD(FOR, "FOR")                             \
  KEYWORD(FREE, "FREE")                           \
  KEYWORD(FROM, "FROM")                           \
  KEYWORD(FUNCTION, "FUNCTION")                   \
  KEYWORD(FUNCTION_POINTER, "FUNCTION-POINTER")   \
  KEYWORD(G, "G")                                 \
  KEYWORD(GENERATE, "GENERATE")                   \
  KEYWORD(GIVING, "GIVING")                       \
  KEYWORD(GLOBAL, "GLOBAL")                       \
  KEYWORD(GO, "GO")                               \
  KEYWORD(GOBACK, "GOBACK")                       \
  KEYWORD(GOTO, "GOTO")                           \
  KEYWORD(GREATER, "GREATER")                     \
  KEYWORD(GROUP_USAGE, "GROUP-USAGE")             \
  KEYWORD(HIGH_VALUE, "HIGH-VALUE")               \
  KEYWORD(HIGH_VALUES, "HIGH-VALUES")             \
  KEYWORD(I_O, "I-O")                             \
  KEYWORD(I_O_CONTROL, "I-O-CONTROL")             \
  KEYWORD(ID, "ID")                               \
  KEYWORD(IDENTIFICATION, "IDENTIFICATION")       \
  KEYWORD(IF, "IF")                               \
  KEYWORD(IN, "IN")                               \
  KEYWORD(INDEX, "INDEX")                         \
  KEYWORD(INDEXED, "INDEXED")                     \
  KEYWORD(INITIAL, "INITIAL")                     \
  KEYWORD(INITIALIZE, "INITIALIZE")               \
  KEYWORD(INITIALIZED, "INITIALIZED")             \
  KEYWORD(INITIATE, "INITIATE")                   \
  KEYWORD(INPUT, "INPUT")                         \
  KEYWORD(INPUT_OUTPUT, "INPUT-OUTPUT")           \
  KEYWORD(INSPECT, "INSPECT")                     \
  KEYWORD(INSTALLATION, "INSTALLATION")           \
  KEYWORD(INTO, "INTO")                           \
  KEYWORD(INVALID, "INVALID")                     \
  KEYWORD(INVOKE, "INVOKE")                       \
  KEYWORD(IS, "IS")                               \
  KEYWORD(JSON, "JSON")                           \
  KEYWORD(JUST, "JUST")                           \
  KEYWORD(JUSTIFIED, "JUSTIFIED")                 \
  KEYWORD(KEY, "KEY")                             \
  KEYWORD(LABEL, "LABEL")                         \
  KEYWORD(LEADING, "LEADING")                     \
  KEYWORD(LEFT, "LEFT")                           \
  KEYWORD(LENGTH, "LENGTH")                       \
  KEYWORD(LESS, "LESS")                           \
  KEYWORD(LINAGE, "LINAGE")                       \
  KEYWORD(LINE, "LINE")                           \
  KEYWORD(LINKAGE, "LINKAGE")                     \
  KEYWORD(LOCAL_STORAGE, "LOCAL-STORAGE")         \
  KEYWORD(LOCK, "LOCK")                           \
  KEYWORD(LOW_VALUE, "LOW-VALUE")                 \
  KEYWORD(LOW_VALUES, "LOW-VALUES")               \
  KEYWORD(MERGE, "MERGE")                         \
  KEYWORD(MODE, "MODE")                           \
  KEYWORD(MOVE, "MOVE")                           \
  KEYWORD(MULTIPLY, "MULTIPLY")                   \
  KEYWORD(N, "N")                                 \
  KEYWORD(NATIONAL, "NATIONAL")                   \
  KEYWORD(NEXT, "NEXT")                           \
  KEYWORD(NOT, "NOT")                             \
  KEYWORD(NULL_, "NULL")                          \
  KEYWORD(NULLS, "NULLS")                         \
  KEYWORD(NUMERIC, "NUMERIC")                     \
  KEYWORD(NX, "NX")                               \
  KEYWORD(OBJECT, "OBJECT")                       \
  KEYWORD(OBJECT_COMPUTER, "OBJECT-COMPUTER")     \
  KEYWORD(OCCURS, "OCCURS")                       \
  KEYWORD(OF, "OF")                               \
  KEYWORD(OFF, "OFF")                             \
  KEYWORD(OMITTED, "OMITTED")                     \
  KEYWORD(ON, "ON")                               \
  KEYWORD(OPEN, "OPEN")                           \
  KEYWORD(OPTIONAL, "OPTIONAL")                   \
  KEYWORD(OR, "OR")                               \
  KEYWORD(ORGANIZATION, "ORGANIZATION")           \
  KEYWORD(OTHER, "OTHER")                         \
  KEYWORD(OUTPUT, "OUTPUT")                       \
  KEYWORD(OVERFLOW_, "OVERFLOW")                  \
  KEYWORD(PACKED_DECIMAL, "PACKED-DECIMAL")       \
  KEYWORD(PADDING, "PADDING")                     \
  KEYWORD(PARAGRAPH, "PARAGRAPH")                 \
  KEYWORD(PERFORM, "PERFORM")                     \
  KEYWORD(PIC, "PIC")                             \
  KEYWORD(PICTURE, "PICTURE")                     \
  KEYWORD(POINTER, "POINTER")                     \
  KEYWORD(POINTER_32, "POINTER-32")               \
  KEYWORD(PROCEDURE, "PROCEDURE")                 \
  KEYWORD(PROCEDURE_POINTER, "PROCEDURE-POINTER") \
  KEYWORD(PROGRAM, "PROGRAM")                     \
  KEYWORD(PROGRAM_ID, "PROGRAM-ID")               \
  KEYWORD(QUOTE, "QUOTE")                         \
  KEYWORD(QUOTES, "QUOTES")                       \
  KEYWORD(RANDOM, "RANDOM")                       \
  KEYWORD(RD, "RD")                               \
  KEYWORD(READ, "READ")                           \
  KEYWORD(RECORD, "RECORD")                       \
  KEYWORD(RECORDING, "RECORDING")                 \
  KEYWORD(RECORDS, "RECORDS")                     \
  KEYWORD(REDEFINES, "REDEFINES")                 \
  KEYWORD(REFERENCE, "REFERENCE")                 \
  KEYWORD(RELATIVE, "RELATIVE")                   \
  KEYWORD(RELEASE, "RELEASE")                     \
  KEYWORD(REMARKS, "REMARKS")                     \
  KEYWORD(RENAMES, "RENAMES")                     \
  KEYWORD(REPLACE, "REPLACE")                     \
  KEYWORD(REPLACING, "REPLACING")                 \
  KEYWORD(RESERVE, "RESERVE")                     \
  KEYWORD(RETURN, "RETURN")                       \
  KEYWORD(RETURNING, "RETURNING")                 \
  KEYWORD(REWRITE, "REWRITE")                     \
  KEYWORD(RIGHT, "RIGHT")                         \
  KEYWORD(RUN, "RUN")                             \
  KEYWORD(SD, "SD")                               \
  KEYWORD(SEARCH, "SEARCH")                       \
  KEYWORD(SECTION, "SECTION")                     \
  KEYWORD(SECURITY, "SECURITY")                   \
  KEYWORD(SELECT, "SELECT")                       \
  KEYWORD(SENTENCE, "SENTENCE")                   \
  KEYWORD(SEPARATE, "SEPARATE")                   \
  KEYWORD(SEQUENTIAL, "SEQUENTIAL")               \
  KEYWORD(SET, "SET")                             \
  KEYWORD(SIGN, "SIGN")                           \
  KEYWORD(SIZE, "SIZE")                           \
  KEYWORD(SKIP1, "SKIP1")                         \
  KEYWORD(SKIP2, "SKIP2")                         \
  KEYWORD(SKIP3, "SKIP3")                         \
  KEYWORD(SORT, "SORT")                           \
  KEYWORD(SOURCE_COMPUTER, "SOURCE-COMPUTER")     \
  KEYWORD(SPACE, "SPACE")                         \
  KEYWORD(SPACES, "SPACES")                       \
  KEYWORD(SPECIAL_NAMES, "SPECIAL-NAMES")         \
  KEYWORD(START, "START")                         \
  KEYWORD(STATUS, "STATUS")                       \
  KEYWORD(STOP, "STOP")                           \
  KEYWORD(STRING, "STRING")                       \
  KEYWORD(SUBTRACT, "SUBTRACT")                   \
  KEYWORD(SYNC, "SYNC")                           \
  KEYWORD(SYNCHRONIZED, "SYNCHRONIZED")           \
  KEYWORD(TALLYING, "TALLYING")                   \
  KEYWORD(TERMINATE, "TERMINATE")                 \
  KEYWORD(THAN, "THAN")                           \
  KEYWORD(THEN, "THEN")                           \
  KEYWORD(THROUGH, "THROUGH")                     \
  KEYWORD(THRU, "THRU")                           \
  KEYWORD(TIME, "TIME")                           \
  KEYWORD(TIMES, "TIMES")                         \
  KEYWORD(TITLE, "TITLE")                         \
  KEYWORD(TO, "TO")                               \
  KEYWORD(TRAILING, "TRAILING")                   \
  KEYWORD(TRUE_, "TRUE")                          \
  KEYWORD(U, "U")                                 \
  KEYWORD(UNLOCK, "UNLOCK")                       \
  KEYWORD(UNSTRING, "UNSTRING")                   \
  KEYWORD(UNTIL, "UNTIL")                         \
  KEYWORD(UP, "UP")                               \
  KEYWORD(USAGE, "USAGE")                         \
  KEYWORD(USING, "USING")                         \
  KEYWORD(UTF_8, "UTF-8")                         \
  KEYWORD(VALUE, "VALUE")                         \
  KEYWORD(VALUES, "VALUES")                       \
  KEYWORD(VARYING, "VARYING")                     \
  KEYWORD(VOLATILE, "VOLATILE")                   \
  KEYWORD(WHEN, "WHEN")                           \
  KEYWORD(WITH, "WITH")                           \
  KEYWORD(WORKING_STORAGE, "WORKING-STORAGE")     \
  KEYWORD(WRITE, "WRITE")                         \
  KEYWORD(X, "X")                                 \
  KEYWORD(XML, "XML")                             \
  KEYWORD(Z, "Z")                                 \
  KEYWORD(ZERO, "ZERO")                           \
  KEYWORD(ZEROES, "ZEROES")                       \
  KEYWORD(ZEROS, "ZEROS")

// A new keyword needs one KEYWORD line in the list; its number, the count, the spelling and the
// lookup table follow from it. The spelling must be upper-case ASCII of at most 24 bytes:
// pack_constant packs it as written while pack_upper folds the searched word, so a lower-case
// spelling would never be found, and a 25th byte would index past PackedWord::part and fail the
// constant evaluation. An entry added in the middle shifts the numbers after it, so a number has a
// meaning only within one build.
enum class Keyword : std::uint16_t {
  // Must stay first, with the value 0. The hash table marks an empty slot with 0, so no real
  // keyword may have that number, and entry 0 of kSpellings is an empty view that keyword_text
  // returns for none. A value-initialized Keyword is none as well.
  none,
// Takes the enumerator and drops the spelling; OSTREVAN_KEYWORD_SPELLING does the reverse over the
// same list. Since both walk it in one order, END_IF and "END-IF" get the same position without
// either number being written down.
#define OSTREVAN_KEYWORD_ENUMERATOR(member, text) member,
  // Numbering continues from none, so ACCEPT is 1, ACCESS is 2, ADD is 3, and ZEROS, the last
  // entry, equals kKeywordCount. build_table relies on this unbroken run from 1: it stores the
  // loop index in a slot, and lookup casts that index straight back to a Keyword. An enumerator
  // with an explicit value, or one placed between none and the list, would make lookup return the
  // wrong keyword.
  OSTREVAN_KEYWORDS(OSTREVAN_KEYWORD_ENUMERATOR)
#undef OSTREVAN_KEYWORD_ENUMERATOR
  // Not looked up yet: a token made outside the lexer (see keyword_of).
  unknown,
};

// Each list entry expands to +1, so a list of three would give 0 +1 +1 +1 = 3. Neither none nor
// unknown is counted, which makes unknown equal to kKeywordCount + 1. Arrays indexed by keyword
// number have kKeywordCount + 1 elements to leave room for none at 0; unknown is one past their
// end and must not index them unchecked. The table header asserts that three times the count fits
// its 2048 slots, so the list can grow to 682 entries before kSlotBits has to be raised.
inline constexpr std::size_t kKeywordCount = 0
#define OSTREVAN_KEYWORD_COUNT(member, text) +1
    OSTREVAN_KEYWORDS(OSTREVAN_KEYWORD_COUNT)
#undef OSTREVAN_KEYWORD_COUNT
    ;

// The keyword `word` spells in any ASCII letter case; none for every other word, a word with a
// byte above 0x7F included.
Keyword find_keyword(std::string_view word);

// The upper-case spelling ("END-IF"); "" for none and unknown.
std::string_view keyword_text(Keyword keyword);

// The upper-cased text of a word, without allocating for a keyword or a short ASCII word: a
// keyword's spelling, else the text upper-cased inline. Equal to core::text::upper of the text.
class UpperWord {
 public:
  // Does no keyword lookup: the text goes straight to assign, and a keyword passed as text is
  // upper-cased like other words. The text is copied, so it need not outlive this object.
  // Explicit, so that a string is not turned into an UpperWord unnoticed in a call.
  explicit UpperWord(std::string_view text);
  // The token's keyword spelling, else its value upper-cased ("" when it has none).
  explicit UpperWord(const Token& token);
  // view_ may point into this object's own inline_ or heap_. A memberwise copy would leave the new
  // object's view_ on the old object's buffer, dangling once that one is destroyed. Declaring the
  // copy operations also keeps the compiler from generating moves, which would have the same
  // problem with inline_. An UpperWord therefore stays where it was built; pass it by reference.
  UpperWord(const UpperWord&) = delete;
  // Deleted for the same reason, so one object cannot be reused for a second word; construct a new
  // one for each.
  UpperWord& operator=(const UpperWord&) = delete;

  // Treat the view as valid only while this object lives. For a token with a keyword it points at
  // the static spelling, but otherwise it points into the object, so a view taken from a temporary
  // UpperWord dangles after the full expression. The characters have no terminating zero when they
  // lie in inline_; use the view's size.
  std::string_view view() const { return view_; }
  // An independent copy, for a caller that keeps the word longer than this object.
  std::string str() const { return std::string(view_); }
  // True for empty text, and for a token that has neither a keyword nor a value, because view_
  // then keeps its default.
  bool empty() const { return view_.empty(); }
  // Compares bytes exactly, with only this side upper-cased, so `other` has to be upper-case
  // already: a word read as "end-if" equals "END-IF" and never "end-if". To compare with a known
  // keyword, comparing Keyword values avoids the text altogether.
  bool operator==(std::string_view other) const { return view_ == other; }

 private:
  // Points view_ at the upper-cased text, in one of two buffers. ASCII text that fits is folded
  // into inline_; longer text, or text with a byte of 0x80 or above, goes through
  // core::text::upper into heap_. In the second case heap_ has to be filled before view_ is set,
  // since assigning the string may replace its buffer. Called only from the constructors, at most
  // once for an object.
  void assign(std::string_view text);

  // The limit is inclusive: 48 ASCII bytes stay inline and 49 go to heap_. It counts bytes, not
  // characters. The longest keyword, "PROCEDURE-POINTER" with 17 bytes, is well within it. Raising
  // it makes every UpperWord larger, usually on the stack of the function that compares words.
  static constexpr std::size_t kInlineCapacity = 48;
  // Left uninitialized to save clearing 48 bytes for each word. Only the first view_.size() bytes
  // have a meaning, and only when view_ points here; after a fall back to heap_ it may hold part
  // of the word.
  char inline_[kInlineCapacity];
  // Stays empty, and so without an allocation, for keywords and short ASCII words. Once view_
  // refers to it, it must not be changed.
  std::string heap_;
  // The one member the accessors read, so they need not know where the text is. It refers to a
  // keyword's static spelling, to inline_ or to heap_, and is fixed once the constructor ends. The
  // default, an empty view, is the result for a token without text.
  std::string_view view_;
};

// True when `text` upper-cased (core::text::upper) is `upper_word`, without copying.
bool upper_equals(std::string_view text, std::string_view upper_word);

// `text` upper-cased (core::text::upper), in one pass when it is ASCII.
std::string upper_copy(std::string_view text);

}  // namespace ostrevan::lexer
