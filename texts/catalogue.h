#pragma once
// The texts the program shows beyond the translated windows' captions and the ConstStr and Msg
// tables: status texts, tooltips, compare labels, progress and error messages. Each subsystem keeps
// its own catalogue (an enum class of its texts, ending in Count, and a table in the enum's order,
// declared as textCatalogue(E) beside the enum), so that a change of one window's texts rebuilds
// that subsystem alone. Every text is looked up by its key in section "Texts" of the language file;
// keys are unique across the catalogues. The English text of the catalogue stands in for a key the
// file lacks (or a missing file), so a window never shows an empty text.
#include <QString>

#include <concepts>
#include <cstddef>
#include <span>
#include <type_traits>

struct UiTextEntry {
    const char *key;      // key in section "Texts" of the language files
    const char *english;  // the English text, used when the file lacks the key
};

// A text of some catalogue: an enumerator of an enum whose table textCatalogue finds.
template <typename E>
concept TextId = std::is_enum_v<E> && requires(E id) {
    { textCatalogue(id) } -> std::same_as<std::span<const UiTextEntry>>;
};

template <TextId E>
const UiTextEntry &textEntry(E id) {
    return textCatalogue(id)[std::size_t(id)];
}

struct LangTables;
// The text of `entry` in `texts`, or its English text when `texts` is null (no language applied).
QString uiText(const LangTables *texts, const UiTextEntry &entry);
template <TextId E>
QString uiText(const LangTables *texts, E id) {
    return uiText(texts, textEntry(id));
}

// Name of the language files' section that holds these texts.
inline constexpr char kUiTextSection[] = "Texts";
