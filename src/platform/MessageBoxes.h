#pragma once

#include <QString>
#include <functional>

// The program's message boxes. All of them go through here, so that tests can answer them.

// A box with the text and an "OK" button.
void ShowMessage(const QString& text);
// A box with the text, no icon and the single button "Yes"; true only when "Yes" was chosen.
// Esc and the window's close button dismiss the box and give false.
bool AskYes(const QString& text);

enum class MessageBoxKind { Message, YesOnly };
// Answers in place of the real boxes: gets the box's kind and text and returns whether "Yes"
// was chosen (ignored for plain messages). An empty answerer restores the real boxes.
using MessageBoxAnswerer = std::function<bool(MessageBoxKind kind, const QString& text)>;
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
