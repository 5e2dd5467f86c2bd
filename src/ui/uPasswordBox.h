#pragma once
// A password box as people know it: empty with a grey hint, what is typed masked, and a
// small eye at its end that shows and hides the text. Window thread only.

#include <QString>

class QAction;
class QLineEdit;

// Makes Edit such a box, with Placeholder as its hint; the eye is the returned action.
QAction* MakePasswordBox(QLineEdit& edit, const QString& placeholder = "Password");
