.pragma library
// Row selection of the transfer lists. A list is the array of row objects
// the manager returned; each row keeps its own selection in its "checked"
// key, which the panel's getCheckedIds() reads.

// A click on the row at index: plain, it checks only that row and makes it
// the start of a range; with ctrl it toggles the row and, when the row became
// checked, makes it the start; with shift it checks exactly the rows between
// the start and the row, both included. Returns the new start.
function click(rows, index, ctrl, shift, begin) {
    if (!rows || index < 0 || index >= rows.length)
        return begin;
    var i;
    if (shift) {
        var start = Math.min(Math.max(0, begin), rows.length - 1);
        var lo = Math.min(start, index);
        var hi = Math.max(start, index);
        for (i = 0; i < rows.length; ++i)
            rows[i].checked = i >= lo && i <= hi;
        return start;
    }
    if (ctrl) {
        var on = rows[index].checked !== true;
        rows[index].checked = on;
        return on ? index : begin;
    }
    for (i = 0; i < rows.length; ++i)
        rows[i].checked = i === index;
    return index;
}

// A reloaded list keeps the ticks of its rows that are still listed: each
// row of after whose id (key, "taskId" unless given) was ticked in before is
// ticked again. Returns the new index of the range start, 0 when its row
// left the list.
function carryOver(before, after, begin, key) {
    var member = key || "taskId";
    var ticked = {};
    var i;
    for (i = 0; before && i < before.length; ++i) {
        if (before[i].checked === true)
            ticked[String(before[i][member])] = true;
    }
    var startId = before && begin >= 0 && begin < before.length ? String(before[begin][member]) : null;
    var start = 0;
    for (i = 0; after && i < after.length; ++i) {
        var id = String(after[i][member]);
        if (ticked[id] === true)
            after[i].checked = true;
        if (id === startId)
            start = i;
    }
    return start;
}

function uncheckAll(rows) {
    for (var i = 0; rows && i < rows.length; ++i)
        rows[i].checked = false;
}

// The task ids of the checked rows joined by ","; "" when none is checked.
// key names the rows' id member ("taskId" unless given).
function checkedIds(rows, key) {
    var ids = [];
    var member = key || "taskId";
    for (var i = 0; rows && i < rows.length; ++i) {
        if (rows[i].checked === true)
            ids.push(rows[i][member]);
    }
    return ids.join(",");
}

// "a,b" -> ["a", "b"]; "" -> [] (the manager's controls take lists).
function idList(text) {
    if (text === undefined || text === null || text === "")
        return [];
    return String(text).split(",");
}
