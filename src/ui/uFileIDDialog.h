#pragma once
// Asking for the File ID of a file to pick up. Window thread only.

#include <QInputDialog>
#include <optional>
#include <string>

// What a box for the File ID says when it is left empty.
inline constexpr const char* EmptyFileIDText = "Enter the File ID from the notice you received.";

// The "Pickup file" dialog: one box for the File ID. OK with the box empty (or blank)
// keeps the dialog open and says what is missing in it.
class TFileIDDialog : public QInputDialog {
  Q_OBJECT

 public:
  explicit TFileIDDialog(QWidget* parent = nullptr);
  // Shows the dialog modally; the File ID without the blanks and line breaks around it, or
  // nothing when the user cancelled.
  static std::optional<std::string> Execute(QWidget* parent = nullptr);

  void done(int result) override;
};
