#pragma once

#include "model/Observable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QVariant>

#include <cstdint>
#include <functional>

// Two-way bindings of an observable model field to an input. Every edit by the user writes the field
// at once. Every assignment to the field reaches the input, but changes it only when the value
// differs from what it shows: the model republishes its fields often (status polls, the clock), and
// an equal value must not disturb the cursor, the selection or the undo history of someone typing.
// A different value is put in as one undoable edit, the cursor and selection kept where they fit.
// Neither direction feeds back into the other.
//
// The binding belongs to the input and ends with it.
class FieldBinding : public QObject {
    Q_OBJECT
public:
    FieldBinding(QWidget* input, std::function<void()> showModel);

    // Puts the model's value into the input when it differs (after a picker's rows were replaced).
    void showModel();
    // Runs `write` unless the input is being updated from the model (its change signals then are
    // echoes of the model's own value).
    void userEdited(const std::function<void()>& write);

    Subscription subscription;

private:
    std::function<void()> showModel_;
    bool showing_ = false;
};

namespace Bind {

// Replaces the whole text as one undoable edit and puts the cursor and selection back, cut to the new length.
void replaceText(QLineEdit* field, const QString& text);
void replaceText(QPlainTextEdit* editor, const QString& text);

// The value a picker row stands for: its data when it has some, else its text.
QVariant rowValue(const QComboBox* picker, int row);
// Selects the row that stands for `value` (no row when none does).
void selectRow(QComboBox* picker, const QVariant& value);

namespace detail {

template <typename T, typename Read, typename Show>
FieldBinding* bind(QWidget* input, Observable<T>& field, Read read, Show show)
{
    auto* binding = new FieldBinding(input, [&field, read, show] {
        if (!(read() == field.get()))
            show(field.get());
    });
    binding->subscription = field.subscribe([binding](const T&) { binding->showModel(); });
    binding->showModel();
    return binding;
}

} // namespace detail

inline FieldBinding* text(QLineEdit* field, Observable<QString>& value)
{
    auto* binding = detail::bind(
        field, value, [field] { return field->text(); }, [field](const QString& text) { replaceText(field, text); });
    QObject::connect(field, &QLineEdit::textEdited, binding,
                     [binding, field, &value] { binding->userEdited([&] { value = field->text(); }); });
    return binding;
}

inline FieldBinding* text(QPlainTextEdit* editor, Observable<QString>& value)
{
    auto* binding = detail::bind(
        editor, value, [editor] { return editor->toPlainText(); },
        [editor](const QString& text) { replaceText(editor, text); });
    QObject::connect(editor, &QPlainTextEdit::textChanged, binding,
                     [binding, editor, &value] { binding->userEdited([&] { value = editor->toPlainText(); }); });
    return binding;
}

// The field holds the chosen row's value: its data (converted to T) when rows carry data, else its text.
template <typename T> FieldBinding* choice(QComboBox* picker, Observable<T>& value)
{
    auto* binding = detail::bind(
        picker, value, [picker] { return rowValue(picker, picker->currentIndex()).template value<T>(); },
        [picker](const T& chosen) { selectRow(picker, QVariant::fromValue(chosen)); });
    // `activated` is the user's choice only; rows filled or selected by the page do not write.
    QObject::connect(picker, &QComboBox::activated, binding, [binding, picker, &value](int row) {
        binding->userEdited([&] { value = rowValue(picker, row).template value<T>(); });
    });
    return binding;
}

inline FieldBinding* flag(QAbstractButton* box, Observable<bool>& value)
{
    auto* binding = detail::bind(
        box, value, [box] { return box->isChecked(); }, [box](bool on) { box->setChecked(on); });
    QObject::connect(box, &QAbstractButton::toggled, binding,
                     [binding, &value](bool on) { binding->userEdited([&] { value = on; }); });
    return binding;
}

} // namespace Bind
