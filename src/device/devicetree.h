#pragma once
// The tree of candidate devices shown on the service tab, kept as plain data
// so that the link stays free of widgets; the window draws it after a check.
#include <QString>
#include <vector>

namespace rof2 {

struct DeviceTreeNode {
    QString text;
    int parent = -1; // -1 for a root node
    int image = 0;   // 0 another device, 1 the logger
    bool expanded = false;
};

class DeviceTree {
public:
    void Clear() { nodes_.clear(); }
    int AddRoot(const QString& text) { return Add(-1, text); }
    int AddChild(int parent, const QString& text) { return Add(parent, text); }
    void SetImage(int node, int image) { nodes_.at(static_cast<size_t>(node)).image = image; }
    void Expand(int node) { nodes_.at(static_cast<size_t>(node)).expanded = true; }
    const std::vector<DeviceTreeNode>& Nodes() const { return nodes_; }

private:
    int Add(int parent, const QString& text) {
        nodes_.push_back({text, parent, 0, false});
        return static_cast<int>(nodes_.size()) - 1;
    }
    std::vector<DeviceTreeNode> nodes_;
};

} // namespace rof2
