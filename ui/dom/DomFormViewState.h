#pragma once
// What the page's DOM view keeps of the page between calls: the nodes' elements, the frames of
// the "Frame" box, the highlight and the element of the information popup. Private to the view.

#include "app/shell/DomPageReader.h"
#include "ui/dom/DomFormView.h"

#include <QComboBox>
#include <QTreeWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

struct CDomFormView::State {
    struct Node {
        DomPlace place;
        std::wstring tag;
        std::optional<std::set<std::wstring>> ownFilter; // "Choose Elements ..." on this node
    };
    std::set<std::wstring> filter;
    std::map<const QTreeWidgetItem*, Node> nodes;
    std::vector<FrameInfo> frameInfos; // one per entry of the "Frame" box
    std::wstring selectedFrameName;
    // The element with the highlight and the border it had before.
    std::optional<DomPlace> highlighted;
    DomBorder savedBorder;
    // The element whose information popup shows (or showed last).
    std::optional<DomPlace> popupPlace;

    // Adds the nodes below `parent`; with `frames`, each frame element's frame joins the box.
    void populate(QTreeWidgetItem& parent, const std::vector<DomNode>& read, QComboBox* frames)
    {
        for (const DomNode& node : read) {
            auto* item = new QTreeWidgetItem(&parent, { QString::fromStdWString(node.label) });
            nodes[item] = Node { node.place, node.tag, std::nullopt };
            if (node.frame && frames) {
                frames->addItem(QString::fromStdWString(node.label));
                frameInfos.push_back(*node.frame);
            }
            populate(*item, node.children, frames);
        }
    }
};

} // namespace ostrel
