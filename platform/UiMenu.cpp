// Menu bars of panels and the context menus of tables.
//
// Owns the live menu bars, by handle: their menus, items and submenus by id.
// Ids from the panel file are kept; new ones are given out above every id of
// the file. Menu callbacks run from the event loop once the menu has closed,
// so a callback may rebuild the very submenu it was chosen from.
#include "platform/EventLoop.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <map>

namespace {

enum MenuNodeKind { NODE_MENU, NODE_ITEM, NODE_SUBMENU };

// One node per menu, item or submenu, kept by id in its bar's map. The tree is held only through
// parent ids, so lookups always go through FindNode.
struct MenuNode {
    MenuNodeKind kind = NODE_ITEM;
    int parent = 0;                // item: its menu or submenu; submenu: its item; menu: 0
    // QPointer members become null once Qt deletes the object, which the "!node->action" and
    // "!node->menu" checks rely on.
    QPointer<QAction> action;      // an item's entry, or a menu's title in the bar
    QPointer<QMenu> menu;          // menus and submenus
    QPointer<QAction> separator;   // drawn above the item
    MenuCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    // The name is stored raw, so reading it back returns what was set, while the widget shows the
    // form made by UICORE_LabelText.
    QString name;                  // as given, access-key marks included
};

struct MenuBarState {
    int panel = 0;
    QPointer<QMenuBar> bar;
    std::map<int, MenuNode> nodes;
    // Next id to hand out; it starts above every number in the panel file and only grows.
    int nextId = 1;
};

struct MenuModule {
    std::map<int, MenuBarState> bars;
    // Handles start at 1 and are never reused after a bar is discarded.
    int nextHandle = 1;
};
MenuModule gMenus;

MenuBarState *FindBar(int menuBar)
{
    auto it = gMenus.bars.find(menuBar);
    // A bar whose QMenuBar has already been destroyed, for example with its window, counts as not
    // found even though its entry remains.
    return it == gMenus.bars.end() || !it->second.bar ? nullptr : &it->second;
}

MenuNode *FindNode(MenuBarState *bar, int id)
{
    auto it = bar->nodes.find(id);
    return it == bar->nodes.end() ? nullptr : &it->second;
}

void RunMenuCallback(int menuBar, int item)
{
    // The bar and item are looked up again by id when the deferred call runs, so a bar or item
    // discarded in the meantime just gets no call.
    MenuBarState *bar = FindBar(menuBar);
    MenuNode *node = bar ? FindNode(bar, item) : nullptr;
    if (!node || !node->callback)
        return;
    // Callback, data and panel are copied out first, because the callback may discard this very
    // node and leave the pointer dangling.
    MenuCallbackPtr callback = node->callback;
    void *data = node->callbackData;
    const int panel = bar->panel;
    UiCallbackScope scope;
    callback(menuBar, item, data, panel);
}

QAction *AddItemAction(int menuBar, int id, QMenu *menu, QAction *before, const QString &name)
{
    // The action is parented to its menu, so deleting the menu deletes it too. A null before
    // appends it at the end.
    QAction *action = new QAction(UICORE_LabelText(name), menu);
    menu->insertAction(before, action);
    QObject::connect(action, &QAction::triggered, action, [action, menuBar, id](bool checked) {
        // Check marks are the program's to set, not the toolkit's to flip.
        if (action->isCheckable())
            action->setChecked(!checked);
        // Only ids are captured, never pointers, so the deferred run copes with the item having
        // gone.
        UIWIDGETS_Defer([menuBar, id] { RunMenuCallback(menuBar, id); });
    });
    return action;
}

// Removes a node and everything hanging under it.
void DiscardNode(MenuBarState *bar, int id)
{
    MenuNode *node = FindNode(bar, id);
    if (!node)
        return;
    // Child ids are gathered before recursing, because each recursive call erases entries from the
    // map being scanned.
    std::vector<int> children;
    for (const auto &[childId, child] : bar->nodes)
        if (child.parent == id)
            children.push_back(childId);
    for (int child : children)
        DiscardNode(bar, child);
    node = FindNode(bar, id);
    // A submenu shares its item's action, so it is only unhooked from that action here; the action
    // itself belongs to the item.
    if (node->kind == NODE_SUBMENU) {
        if (MenuNode *owner = FindNode(bar, node->parent); owner && owner->action)
            owner->action->setMenu(static_cast<QMenu *>(nullptr));
    }
    if (node->separator)
        node->separator->deleteLater();
    // An item's action is removed from its widget at once so it disappears now. Actions and menus
    // are deleted later rather than at once, so none is destroyed while Qt is still handling one
    // of its events.
    if (node->kind == NODE_ITEM && node->action) {
        if (QWidget *holder = qobject_cast<QWidget *>(node->action->parent()))
            holder->removeAction(node->action);
        node->action->deleteLater();
    }
    if (node->kind == NODE_MENU && node->menu && bar->bar)
        bar->bar->removeAction(node->menu->menuAction());
    // Hiding first closes the menu if it is open as a popup.
    if (node->menu) {
        node->menu->hide();
        node->menu->deleteLater();
    }
    bar->nodes.erase(id);
}

int NextId(MenuBarState *bar)
{
    return bar->nextId++;
}

}  // namespace

int UIMENU_CreateMenuBar(UiPanel *panel, const PanelFileMenuBar &definition)
{
    // Numbers from the panel file become the node ids as they stand. Items hang under their menu's
    // number, and an item with no callback of its own takes the menu's. highest covers both menus
    // and items. Example: file numbers up to 57 make the first new id 58. A number repeated in the
    // file replaces the earlier node in the map.
    const int handle = gMenus.nextHandle++;
    MenuBarState &state = gMenus.bars[handle];
    state.panel = panel->handle;
    state.bar = new QMenuBar(panel->window);
    int highest = 0;
    for (const PanelFileMenu &menuDef : definition.menus) {
        MenuNode menu;
        menu.kind = NODE_MENU;
        menu.name = QString::fromLatin1(menuDef.caption.c_str());
        menu.menu = state.bar->addMenu(UICORE_LabelText(menu.name));
        menu.action = menu.menu->menuAction();
        highest = std::max(highest, menuDef.number);
        const MenuCallbackPtr menuCallback = UIMODEL_FindMenuCallback(menuDef.callback);
        for (const PanelFileMenuItem &itemDef : menuDef.items) {
            MenuNode item;
            item.kind = NODE_ITEM;
            item.parent = menuDef.number;
            item.name = QString::fromLatin1(itemDef.caption.c_str());
            if (itemDef.separatorBefore)
                item.separator = menu.menu->addSeparator();
            item.action = AddItemAction(handle, itemDef.number, menu.menu, nullptr, item.name);
            if (!itemDef.shortcut.empty())
                item.action->setShortcut(QKeySequence::fromString(QString::fromLatin1(itemDef.shortcut.c_str())));
            item.callback = itemDef.callback.empty() ? menuCallback : UIMODEL_FindMenuCallback(itemDef.callback);
            highest = std::max(highest, itemDef.number);
            state.nodes[itemDef.number] = item;
        }
        state.nodes[menuDef.number] = menu;
    }
    state.nextId = highest + 1;
    // The bar widget is handed to the panel's model, which places it in the window.
    UIMODEL_SetPanelMenuBarWidget(panel, state.bar);
    return handle;
}

void UIMENU_DiscardMenuBar(int menuBar)
{
    auto it = gMenus.bars.find(menuBar);
    if (it == gMenus.bars.end())
        return;
    // Only the bookkeeping goes. Callbacks still deferred then find no bar and do nothing.
    gMenus.bars.erase(it);  // the bar's widget goes with its panel's window
}

int GetPanelMenuBar(int panel)
{
    // Runs on the main thread. Returns the panel's stored menu bar handle, or UIE_InvalidPanel if
    // there is no such panel.
    return PLATFORM_OnMainThread([&]() -> int {
        UiPanel *found = UIMODEL_FindPanel(panel);
        return found ? found->menuBar : UIE_InvalidPanel;
    });
}

int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        MenuNode *node = FindNode(bar, menuOrItem);
        if (!node || !node->action)
            return UIE_InvalidMenu;
        // A submenu node shares its item's action, so dimming or hiding a submenu acts on the item
        // it opens from. Dimmed inverts into enabled.
        switch (attribute) {
        case ATTR_DIMMED: node->action->setEnabled(value == 0); break;
        case ATTR_CHECKED:
            if (node->kind != NODE_ITEM)
                return UIE_InvalidAttribute;
            // An item only becomes checkable the first time its check mark is set.
            node->action->setCheckable(true);
            node->action->setChecked(value != 0);
            break;
        case ATTR_VISIBLE:
            // Hiding an item also hides the separator drawn above it, so no stray line remains.
            node->action->setVisible(value != 0);
            if (node->separator)
                node->separator->setVisible(value != 0);
            break;
        default: return UIE_InvalidAttribute;
        }
        return UIE_NoError;
    });
}

int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, const char *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        MenuNode *node = FindNode(bar, menuOrItem);
        if (!node || !node->action)
            return UIE_InvalidMenu;
        // Either name attribute is accepted for any kind of node. The raw text is kept and the
        // widget shows its label form.
        if (attribute != ATTR_ITEM_NAME && attribute != ATTR_MENU_NAME)
            return UIE_InvalidAttribute;
        if (!value)
            return UIE_InvalidValue;
        node->name = QString::fromLatin1(value);
        node->action->setText(UICORE_LabelText(node->name));
        return UIE_NoError;
    });
}

int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int *value)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        MenuNode *node = FindNode(bar, menuOrItem);
        if (!node || !node->action)
            return UIE_InvalidMenu;
        if (!value)
            return UIE_InvalidValue;
        switch (attribute) {
        case ATTR_DIMMED: *value = node->action->isEnabled() ? 0 : 1; break;
        case ATTR_CHECKED: *value = node->action->isChecked() ? 1 : 0; break;
        case ATTR_VISIBLE: *value = node->action->isVisible() ? 1 : 0; break;
        // Scans for the submenu hanging under this id; 0 means there is none.
        case ATTR_SUBMENU_ID: {
            *value = 0;
            for (const auto &[id, child] : bar->nodes)
                if (child.kind == NODE_SUBMENU && child.parent == menuOrItem)
                    *value = id;
            break;
        }
        case ATTR_NUM_MENU_ITEMS:
        case ATTR_FIRST_ITEM_ID: {
            if (node->kind == NODE_ITEM || !node->menu)
                return UIE_InvalidAttribute;
            // The menu's actions are walked in screen order and matched to item nodes, so the
            // count and first id follow what is shown, not id order. Separators and foreign
            // actions do not count. Example: items 12 and 13 with a separator between them give
            // count 2 and first id 12.
            std::vector<int> items;
            for (QAction *action : node->menu->actions())
                for (const auto &[id, child] : bar->nodes)
                    if (child.kind == NODE_ITEM && child.parent == menuOrItem && child.action == action)
                        items.push_back(id);
            *value = attribute == ATTR_NUM_MENU_ITEMS ? static_cast<int>(items.size())
                                                      : (items.empty() ? 0 : items.front());
            break;
        }
        case ATTR_NEXT_ITEM_ID: {
            if (node->kind != NODE_ITEM)
                return UIE_InvalidAttribute;
            *value = 0;
            MenuNode *holder = FindNode(bar, node->parent);
            if (!holder || !holder->menu)
                break;
            // The item's position is found in its holder's actions, then the next action that
            // belongs to an item of the same holder. If the item is last or not found (at == -1),
            // the result stays 0.
            const QList<QAction *> actions = holder->menu->actions();
            const qsizetype at = actions.indexOf(node->action.data());
            for (qsizetype i = at + 1; at >= 0 && i < actions.size() && *value == 0; ++i)
                for (const auto &[id, child] : bar->nodes)
                    if (child.kind == NODE_ITEM && child.parent == node->parent && child.action == actions[i])
                        *value = id;
            break;
        }
        default: return UIE_InvalidAttribute;
        }
        return UIE_NoError;
    });
}

int PLATFORM_GetMenuBarAttributeText(int menuBar, int menuOrItem, int attribute, char *value, size_t size)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        // Unlike the other accessors, this one does not need the node's action. It returns the raw
        // name, access-key marks included, copied within size.
        MenuNode *node = FindNode(bar, menuOrItem);
        if (!node)
            return UIE_InvalidMenu;
        if (attribute != ATTR_ITEM_NAME && attribute != ATTR_MENU_NAME)
            return UIE_InvalidAttribute;
        if (!value || size == 0)
            return UIE_InvalidValue;
        UICORE_CopyText(node->name, value, size);
        return UIE_NoError;
    });
}

int NewSubMenu(int menuBar, int menuItem)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        MenuNode *item = FindNode(bar, menuItem);
        if (!item || item->kind != NODE_ITEM || !item->action)
            return UIE_InvalidMenu;
        // Each item may carry only one submenu.
        for (const auto &[id, child] : bar->nodes)
            if (child.kind == NODE_SUBMENU && child.parent == menuItem)
                return UIE_InvalidMenu;  // one submenu per item
        MenuNode *holder = FindNode(bar, item->parent);
        MenuNode submenu;
        submenu.kind = NODE_SUBMENU;
        submenu.parent = menuItem;
        // The new QMenu is parented to the item's menu, or else to the bar, so it is deleted with
        // them. Its id comes from NextId, above every file id.
        submenu.menu = new QMenu(holder && holder->menu ? static_cast<QWidget *>(holder->menu.data()) : bar->bar.data());
        submenu.action = item->action;  // the submenu shows, dims and hides as the item it opens from
        submenu.name = item->name;
        item->action->setMenu(submenu.menu.data());
        const int id = NextId(bar);
        bar->nodes[id] = submenu;
        return id;
    });
}

namespace {

// Adds an item named name to a menu or submenu; the item's caption is the
// name with its access key unless a label is given.
int AddMenuItem(int menuBar, int menu, const QString &name, const QString *label, int beforeItem,
                MenuCallbackPtr callback, void *callbackData)
{
    MenuBarState *bar = FindBar(menuBar);
    if (!bar)
        return UIE_InvalidMenu;
    MenuNode *holder = FindNode(bar, menu);
    if (!holder || holder->kind == NODE_ITEM || !holder->menu)
        return UIE_InvalidMenu;
    QAction *before = nullptr;
    // -1 appends; any other value must name an item of this same menu.
    if (beforeItem != -1) {
        MenuNode *next = FindNode(bar, beforeItem);
        if (!next || next->kind != NODE_ITEM || next->parent != menu)
            return UIE_InvalidMenu;
        before = next->action;
    }
    const int id = NextId(bar);
    MenuNode item;
    item.kind = NODE_ITEM;
    item.parent = menu;
    item.name = name;
    item.action = AddItemAction(menuBar, id, holder->menu, before, name);
    if (label)
        item.action->setText(*label);
    item.callback = callback;
    item.callbackData = callbackData;
    bar->nodes[id] = item;
    return id;
}

}  // namespace

int NewMenuItem(int menuBar, int menu, const char *itemName, int beforeItem, int shortcutKey,
                MenuCallbackPtr callback, void *callbackData)
{
    return PLATFORM_OnMainThread([&]() -> int {
        // Only a shortcut of 0 is accepted. The name passes through UICORE_LabelText inside
        // AddMenuItem, so its access-key mark takes effect.
        if (!itemName || shortcutKey != 0)
            return UIE_InvalidValue;  // keys are given in the panel file only
        const QString name = QString::fromLatin1(itemName);
        return AddMenuItem(menuBar, menu, name, nullptr, beforeItem, callback, callbackData);
    });
}

int PLATFORM_NewPathMenuItem(int menuBar, int menu, const char *path, int beforeItem, MenuCallbackPtr callback,
                             void *callbackData)
{
    return PLATFORM_OnMainThread([&]() -> int {
        if (!path)
            return UIE_InvalidValue;
        // A path is shown as the file system names it, and no part of it
        // becomes an access key.
        QString name = UICORE_PathText(path);
        QString label = name;
        // Doubling each "&" makes Qt show it literally. Example: "A&B" becomes "A&&B" and shows as
        // "A&B". The stored name keeps the unescaped text.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        return AddMenuItem(menuBar, menu, name, &label, beforeItem, callback, callbackData);
    });
}

int DiscardMenu(int menuBar, int menu)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        MenuNode *node = FindNode(bar, menu);
        // Only menus and submenus are accepted; every item and nested submenu beneath them goes
        // too.
        if (!node || node->kind == NODE_ITEM)
            return UIE_InvalidMenu;
        DiscardNode(bar, menu);
        return UIE_NoError;
    });
}

int DiscardMenuItem(int menuBar, int menuItem)
{
    return PLATFORM_OnMainThread([&]() -> int {
        MenuBarState *bar = FindBar(menuBar);
        if (!bar)
            return UIE_InvalidMenu;
        MenuNode *node = FindNode(bar, menuItem);
        // Only items are accepted; the item's submenu and everything under it are discarded with
        // it.
        if (!node || node->kind != NODE_ITEM)
            return UIE_InvalidMenu;
        DiscardNode(bar, menuItem);
        return UIE_NoError;
    });
}

int PLATFORM_OperatorMenuItem(int panel, int menuItem)
{
    return PLATFORM_OnMainThread([&]() -> int {
        UiPanel *found = UIMODEL_FindPanel(panel);
        if (!found)
            return UIE_InvalidPanel;
        MenuBarState *bar = FindBar(found->menuBar);
        MenuNode *node = bar ? FindNode(bar, menuItem) : nullptr;
        if (!node || node->kind != NODE_ITEM || !node->action)
            return UIE_InvalidMenu;
        // The operator reaches an item only through enabled, shown menus.
        for (MenuNode *step = node; step; step = FindNode(bar, step->parent))
            if (!step->action || !step->action->isEnabled() || !step->action->isVisible())
                return UIE_InvalidMenu;
        // trigger emits triggered, which defers the callback. RunDeferred then runs it before this
        // returns, so the callback completes within the call.
        node->action->trigger();
        UIWIDGETS_RunDeferred();
        return UIE_NoError;
    });
}
