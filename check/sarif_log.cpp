/*
 * Builds SARIF JSON by joining strings, without a JSON library. SarifResult and SarifNotification
 * turn single findings into finished objects; WriteSarifLog takes such objects as they are and
 * puts the tool, the rules and the run around them. Two links hold the parts together: a result's
 * ruleIndex is a position in AllChecks, the list the rules are written from, and relative paths
 * refer to a base name that the run defines as the current folder. Diagnostic texts are converted
 * from the code page on the way, notification texts are taken as UTF-8.
 */
#include "check/sarif_log.h"

#include <filesystem>

#include "check/game_model.h"
#include "check/output_text.h"
#include "host/code_page.h"

#ifndef LORVEX_VERSION
#define LORVEX_VERSION "unknown"
#endif

namespace lorvex::check {

namespace {

// The key for relative paths: ArtifactLocation names it and WriteSarifLog gives it its folder, so
// both must use the same text.
constexpr std::string_view kSourceRoot = "%SRCROOT%";
// The game files are in the console's code page, one byte a character.
constexpr std::string_view kCodePageName = "IBM437";

// Takes code-page text. Text that is UTF-8 already must go to JsonText directly, as in
// SarifNotification: a second conversion would garble what is beyond ASCII.
std::string Message(const std::string& codePageText) {
  return "{\"text\":" + JsonText(CodePageToUtf8(codePageText)) + "}";
}

std::string ArtifactLocation(std::string path, bool isFolder) {
  if (isFolder && (path.empty() || path.back() != '/')) path += '/';
  if (!path.empty() && path[0] == '/') {
    return "{\"uri\":" + JsonText("file://" + PathUri(path)) + "}";
  }
  return "{\"uri\":" + JsonText(PathUri(path)) + ",\"uriBaseId\":" + JsonText(kSourceRoot) + "}";
}

std::string ArtifactLocation(const SourceFile& file) {
  return ArtifactLocation(file.shownPath, file.isFolder);
}

// A physical location: the file and, in a file, the line and column (columns count the bytes of
// the line, each one character of the code page) and the byte offset.
std::string PhysicalLocation(const Place& place) {
  std::string out = "{\"artifactLocation\":" + ArtifactLocation(*place.file);
  if (!place.file->isFolder) {
    const LineColumn where = place.file->PlaceOf(place.offset);
    // Lines count from 1, the list of line starts from 0. With a line that starts at byte 120,
    // offset 124 gives column 124 - 120 + 1 = 5.
    const uint64_t lineStart =
        place.file->lineStarts.empty() ? 0 : place.file->lineStarts[size_t(where.line - 1)];
    out += ",\"region\":{\"startLine\":" + std::to_string(where.line) +
           ",\"startColumn\":" + std::to_string(place.offset - lineStart + 1) +
           ",\"byteOffset\":" + std::to_string(place.offset) + "}";
  }
  return out + "}";
}

// Inserted bytes as text (the characters of the code page: line ends stay line ends) and, when
// any is beyond ASCII, as the bytes themselves.
std::string Content(const std::string& bytes) {
  bool ascii = true;
  std::string text;
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    ascii &= byte < 0x80;
    if (byte < 0x80) {
      text += c;
    } else {
      AppendUtf8(text, CodePageToUnicode(byte));
    }
  }
  std::string out = "{\"text\":" + JsonText(text);
  // The text form of byte 0x82 is a different sequence of bytes in UTF-8, so the exact byte
  // travels beside it in Base64, here as gg==.
  if (!ascii) out += ",\"binary\":" + JsonText(Base64(bytes));
  return out + "}";
}

int RuleIndex(std::string_view name) {
  const auto& checks = AllChecks();
  for (size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].name == name) return int(i);
  }
  // A name that is not in the list gives -1, and SarifResult then leaves ruleIndex out.
  return -1;
}

}  // namespace

std::string SarifResult(const Diagnostic& diagnostic) {
  std::string message = diagnostic.message;
  // A fix text without edits has no place under fixes, so it joins the message; with edits it
  // becomes the description there.
  if (!diagnostic.fixIt.empty() && diagnostic.edits.empty())
    message += " (fix: " + diagnostic.fixIt + ")";
  std::string out = "{\"ruleId\":" + JsonText(diagnostic.name);
  if (const int index = RuleIndex(diagnostic.name); index >= 0) {
    out += ",\"ruleIndex\":" + std::to_string(index);
  }
  out += ",\"level\":\"" + std::string(SeverityWord(diagnostic.severity)) +
         "\",\"message\":" + Message(message) + ",\"locations\":[";
  if (diagnostic.place.file != nullptr) {
    out += "{\"physicalLocation\":" + PhysicalLocation(diagnostic.place) + "}";
  }
  out += "]";
  std::string related;
  // Counts the notes written, not those skipped for want of a file, so the ids run 0, 1, 2 without
  // a gap.
  int id = 0;
  for (const RelatedNote& note : diagnostic.notes) {
    if (note.place.file == nullptr) continue;
    related += std::string(related.empty() ? "" : ",") + "{\"id\":" + std::to_string(id++) +
               ",\"physicalLocation\":" + PhysicalLocation(note.place) +
               ",\"message\":" + Message(note.message) + "}";
  }
  if (!related.empty()) out += ",\"relatedLocations\":[" + related + "]";
  if (!diagnostic.edits.empty() && diagnostic.place.file != nullptr) {
    out +=
        ",\"fixes\":[{\"description\":" +
        Message(diagnostic.fixIt.empty() ? "lorvex-check --fix" : diagnostic.fixIt) +
        ",\"artifactChanges\":[{\"artifactLocation\":" + ArtifactLocation(*diagnostic.place.file) +
        ",\"replacements\":[";
    for (size_t i = 0; i < diagnostic.edits.size(); ++i) {
      // Offsets count in the unchanged file; a length of 0 makes the replacement a pure insertion.
      const Edit& edit = diagnostic.edits[i];
      out += std::string(i ? "," : "") +
             "{\"deletedRegion\":{\"byteOffset\":" + std::to_string(edit.offset) +
             ",\"byteLength\":" + std::to_string(edit.length) +
             "},\"insertedContent\":" + Content(edit.replacement) + "}";
    }
    out += "]}]}]";
  }
  return out + "}";
}

std::string SarifNotification(Severity severity, const std::string& utf8Message,
                              const std::string& path) {
  std::string out = "{\"level\":\"" + std::string(SeverityWord(severity)) +
                    "\",\"message\":{\"text\":" + JsonText(utf8Message) + "}";
  if (!path.empty()) {
    out += ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" +
           ArtifactLocation(path, false) + "}}]";
  }
  return out + "}";
}

void WriteSarifLog(std::ostream& out, const std::vector<std::string>& results,
                   const std::vector<std::string>& notifications, int exitStatus) {
  std::error_code error;
  // With an error code the call does not throw; on failure the path is empty and the base becomes
  // the root folder.
  std::string here = std::filesystem::current_path(error).string();
  if (here.empty() || here.back() != '/') here += '/';
  out << "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
         "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"lorvex-check\",\"version\":"
      << JsonText(LORVEX_VERSION) << ",\"rules\":[";
  const auto& checks = AllChecks();
  for (size_t i = 0; i < checks.size(); ++i) {
    const CheckInfo& check = checks[i];
    const std::string summary(check.summary);
    out << (i ? "," : "") << "{\"id\":" << JsonText(check.name)
        << ",\"shortDescription\":{\"text\":" << JsonText(summary) << "},\"help\":{\"text\":"
        << JsonText(summary + "." +
                    (check.onByDefault
                         ? " Turn it off with -Wno-" + std::string(check.name)
                         : " Off unless asked for with -W" + std::string(check.name)) +
                    "; lorvex-check(1) tells more under CHECKS.")
        << "},\"defaultConfiguration\":{\"enabled\":" << (check.onByDefault ? "true" : "false")
        << "}}";
  }
  out << "]}},\"originalUriBaseIds\":{" << JsonText(kSourceRoot)
      << ":{\"uri\":" << JsonText("file://" + PathUri(here))
      << "}},\"defaultEncoding\":" << JsonText(kCodePageName)
      << ",\"columnKind\":\"unicodeCodePoints\",\"invocations\":[{\"executionSuccessful\":"
      // The check ran to its end when it reported (errors or not, the limits met or not).
      << (exitStatus == 0 || exitStatus == 1 || exitStatus == 3 ? "true" : "false")
      << ",\"exitCode\":" << exitStatus << ",\"toolExecutionNotifications\":[";
  for (size_t i = 0; i < notifications.size(); ++i) out << (i ? "," : "") << notifications[i];
  out << "]}],\"results\":[";
  for (size_t i = 0; i < results.size(); ++i) out << (i ? ",\n" : "\n") << results[i];
  out << "]}]}\n";
}

}  // namespace lorvex::check
