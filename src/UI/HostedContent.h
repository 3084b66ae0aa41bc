#pragma once

#include <QWidget>

#include <memory>

namespace vantro {

// Puts `content` at the origin of `host` in place of `current` and returns it. The old
// content is hidden and deleted after the event in flight: it may be the sender of the
// click that led here.
QWidget* replaceHostedContent(QWidget* host, QWidget* current, std::unique_ptr<QWidget> content);

} // namespace vantro
