/*
 * Implements the guard that stops model-to-input updates from being written back, and helpers that
 * replace an input's contents or select a row while keeping the user's cursor and selection. The
 * header's templates build every binding on FieldBinding: showModel keeps showing_ set for the
 * whole update, and userEdited runs a write only while showing_ is clear.
 */
#include "ui/design/Binding.h"

#include <QTextCursor>

#include <algorithm>

FieldBinding::FieldBinding(QWidget* input, std::function<void()> showModel)
    : QObject(input)
    , showModel_(std::move(showModel))
{
}

void FieldBinding::showModel()
{
    // A nested call made during an update, such as one from a change signal, is ignored.
    if (showing_)
        return;
    showing_ = true;
    showModel_();
    showing_ = false;
}

void FieldBinding::userEdited(const std::function<void()>& write)
{
    if (!showing_)
        write();
}

namespace Bind {

void replaceText(QLineEdit* field, const QString& text)
{
    const bool selected = field->hasSelectedText();
    const int start = field->selectionStart();
    const int length = field->selectionLength();
    const int cursor = field->cursorPosition();
    // Selecting all and inserting makes the replacement one step on the undo stack, where setText
    // would clear the undo history.
    field->selectAll();
    field->insert(text);
    const int end = int(field->text().size());
    if (selected) {
        const int from = std::min(start, end);
        // Keep the cursor on the side of the selection it was on.
        const bool cursorAtStart = cursor == start;
        const int to = std::min(start + length, end);
        field->setSelection(cursorAtStart ? to : from, cursorAtStart ? from - to : to - from);
    } else {
        field->setCursorPosition(std::min(cursor, end));
    }
}

void replaceText(QPlainTextEdit* editor, const QString& text)
{
    const QTextCursor before = editor->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    // Inserting over the whole-document selection is one undoable edit.
    all.insertText(text);
    // characterCount includes the final paragraph separator, hence the −1 to get the last valid
    // position.
    const int end = all.document()->characterCount() - 1;
    QTextCursor after(editor->document());
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    editor->setTextCursor(after);
}

QVariant rowValue(const QComboBox* picker, int row)
{
    // A current index of −1, meaning no row, yields an invalid QVariant.
    if (row < 0)
        return {};
    const QVariant data = picker->itemData(row);
    return data.isValid() ? data : QVariant(picker->itemText(row));
}

void selectRow(QComboBox* picker, const QVariant& value)
{
    for (int row = 0; row < picker->count(); ++row) {
        if (rowValue(picker, row) == value) {
            picker->setCurrentIndex(row);
            return;
        }
    }
    // When no row matches, the picker shows no selection rather than a stale one.
    picker->setCurrentIndex(-1);
}

} // namespace Bind
