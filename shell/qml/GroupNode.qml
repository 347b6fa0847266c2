// A group: no box of its own; its children are placed from its origin.
import QtQuick

NodeItem {
    width: 0
    height: 0
}
