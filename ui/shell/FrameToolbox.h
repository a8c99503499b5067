#pragma once
// The main window's toolbox pages: "Tools" and "Checks" (the lists new items are taken from) and
// "References" (the script's references), made by the rows of the window's page table.

class QWidget;

namespace ostrel {

struct FramePageContext;

[[nodiscard]] QWidget* makeToolsPage(const FramePageContext& context);
[[nodiscard]] QWidget* makeChecksPage(const FramePageContext& context);
[[nodiscard]] QWidget* makeReferencesPage(const FramePageContext& context);

} // namespace ostrel
