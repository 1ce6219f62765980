// SPDX-FileCopyrightText: 2026 The serial-text-exchange developers
//
// SPDX-License-Identifier: MIT

// What a screen reader on Windows is told of the program, through UI Automation's client API as
// Wine gives it (Wine 10 has the tree, names, control types, rectangles and events; its patterns,
// values and MSAA are stubs). Started beside the program in the same prefix
// (tools/windows/uia-check.sh), with the loopback plug at COM1: finds the window, checks that both
// text boxes are named by their labels and the buttons by their captions, then presses 傳送資料 and,
// twice, 接收資料 as a mouse would, and checks that each receive tells of one text change of the
// receive box; ends the program with 結束. Exits 0 when all holds, 1 otherwise, saying why.
//
// Debian 12's mingw-w64 has neither the declarations of the client functions nor their import
// library, so they are declared here, as Windows documents them, and found in
// uiautomationcore.dll.
#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// UI Automation's own numbers and structures, as its documentation gives them.
using PROPERTYID = int;
using EVENTID = int;
using PATTERNID = int;
DECLARE_HANDLE(HUIANODE);
DECLARE_HANDLE(HUIAEVENT);

constexpr int treeScopeElement = 0x1;
constexpr int conditionTypeTrue = 0;
constexpr int automationElementModeFull = 1;
constexpr PROPERTYID boundingRectangleProperty = 30001;
constexpr PROPERTYID controlTypeProperty = 30003;
constexpr PROPERTYID nameProperty = 30005;
constexpr EVENTID textChangedEvent = 20015;
constexpr int buttonControlType = 50000;
constexpr int editControlType = 50004;

struct UiaCondition
{
    int conditionType;
};

struct UiaCacheRequest
{
    UiaCondition *viewCondition;
    int scope;
    PROPERTYID *properties;
    int propertyCount;
    PATTERNID *patterns;
    int patternCount;
    int automationElementMode;
};

struct UiaFindParams
{
    int maxDepth;
    BOOL findFirst;
    BOOL excludeRoot;
    UiaCondition *findCondition;
};

struct UiaEventArgs
{
    int type;
    int eventId;
};

using UiaEventCallback = void WINAPI(UiaEventArgs *, SAFEARRAY *, BSTR);

struct Client
{
    HRESULT(WINAPI *nodeFromHandle)(HWND, HUIANODE *);
    HRESULT(WINAPI *find)
    (HUIANODE, UiaFindParams *, UiaCacheRequest *, SAFEARRAY **, SAFEARRAY **, SAFEARRAY **);
    HRESULT(WINAPI *getPropertyValue)(HUIANODE, PROPERTYID, VARIANT *);
    HRESULT(WINAPI *addEvent)
    (HUIANODE, EVENTID, UiaEventCallback *, int, PROPERTYID *, int, UiaCacheRequest *, HUIAEVENT *);
    HRESULT(WINAPI *removeEvent)(HUIAEVENT);
    HRESULT(WINAPI *nodeFromVariant)(VARIANT *, HUIANODE *);
};

template <typename Function>
bool found(HMODULE library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(library, name)));
    return function != nullptr;
}

std::string utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string converted(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), converted.data(), size, nullptr,
                        nullptr);
    return converted;
}

int fail(const std::string &why)
{
    std::fprintf(stderr, "uia-check: %s\n", why.c_str());
    return 1;
}

struct Element
{
    HUIANODE node = nullptr;
    std::wstring name;
    int controlType = 0;
    RECT place = {};
};

Element describe(const Client &client, HUIANODE node)
{
    Element element;
    element.node = node;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(client.getPropertyValue(node, nameProperty, &value)) && value.vt == VT_BSTR)
        element.name = value.bstrVal;
    VariantClear(&value);
    if (SUCCEEDED(client.getPropertyValue(node, controlTypeProperty, &value)) && value.vt == VT_I4)
        element.controlType = value.lVal;
    VariantClear(&value);
    if (SUCCEEDED(client.getPropertyValue(node, boundingRectangleProperty, &value))
        && value.vt == (VT_R8 | VT_ARRAY) && value.parray->rgsabound[0].cElements == 4) {
        const auto *corner = static_cast<const double *>(value.parray->pvData);
        element.place = {LONG(corner[0]), LONG(corner[1]), LONG(corner[0] + corner[2]),
                         LONG(corner[1] + corner[3])};
    }
    VariantClear(&value);
    return element;
}

// Every element of the window's tree, the window included.
std::vector<Element> elementsOf(const Client &client, HUIANODE window)
{
    UiaCondition everything{conditionTypeTrue};
    UiaFindParams params{-1, FALSE, FALSE, &everything};
    UiaCacheRequest nodesOnly{&everything, treeScopeElement,         nullptr, 0, nullptr,
                              0,           automationElementModeFull};
    SAFEARRAY *requested = nullptr;
    SAFEARRAY *offsets = nullptr;
    SAFEARRAY *structures = nullptr;
    std::vector<Element> elements;
    if (FAILED(client.find(window, &params, &nodesOnly, &requested, &offsets, &structures))
        || !requested)
        return elements;
    LONG rows = 0;
    SafeArrayGetUBound(requested, 1, &rows);
    for (LONG row = 0; row <= rows; ++row) {
        LONG at[2] = {row, 0};
        VARIANT node;
        VariantInit(&node);
        HUIANODE found = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(requested, at, &node))
            && SUCCEEDED(client.nodeFromVariant(&node, &found)))
            elements.push_back(describe(client, found));
        VariantClear(&node);
    }
    SafeArrayDestroy(requested);
    if (offsets)
        SafeArrayDestroy(offsets);
    if (structures)
        SafeArrayDestroy(structures);
    return elements;
}

const Element *named(const std::vector<Element> &elements, const wchar_t *name, int controlType)
{
    for (const Element &element : elements) {
        if (element.name == name && element.controlType == controlType)
            return &element;
    }
    return nullptr;
}

// Told on a thread of UI Automation's own.
volatile LONG textChanges = 0;
HANDLE textChanged = nullptr;

void WINAPI onTextChanged(UiaEventArgs *event, SAFEARRAY *, BSTR)
{
    if (event->eventId == textChangedEvent) {
        InterlockedIncrement(&textChanges);
        SetEvent(textChanged);
    }
}

// A left click in the middle of an element, as the mouse makes it.
void click(const Element &element)
{
    const int x = (element.place.left + element.place.right) / 2;
    const int y = (element.place.top + element.place.bottom) / 2;
    INPUT input[3] = {};
    for (INPUT &each : input)
        each.type = INPUT_MOUSE;
    input[0].mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input[0].mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, input, sizeof(INPUT));
}

HWND windowNamed(const wchar_t *title, DWORD waitMs)
{
    for (DWORD waited = 0; waited < waitMs; waited += 100) {
        HWND window = FindWindowW(nullptr, title);
        if (window && IsWindowVisible(window))
            return window;
        Sleep(100);
    }
    return nullptr;
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Client client{};
    HMODULE library = LoadLibraryW(L"uiautomationcore.dll");
    if (!library || !found(library, "UiaNodeFromHandle", client.nodeFromHandle)
        || !found(library, "UiaFind", client.find)
        || !found(library, "UiaGetPropertyValue", client.getPropertyValue)
        || !found(library, "UiaAddEvent", client.addEvent)
        || !found(library, "UiaRemoveEvent", client.removeEvent)
        || !found(library, "UiaHUiaNodeFromVariant", client.nodeFromVariant))
        return fail("uiautomationcore.dll lacks the client functions");

    HWND form = windowNamed(L"Form1", 60000);
    if (!form)
        return fail("no window named Form1 within 60 s");
    HUIANODE window = nullptr;
    if (FAILED(client.nodeFromHandle(form, &window)))
        return fail("UiaNodeFromHandle failed on the window");

    const std::vector<Element> elements = elementsOf(client, window);
    std::string seen;
    for (const Element &element : elements)
        seen += " \"" + utf8(element.name) + "\" (" + std::to_string(element.controlType) + ")";
    std::fprintf(stderr, "uia-check: the window's elements:%s\n", seen.c_str());
    const Element *sendBox = named(elements, L"待傳送資料", editControlType);
    const Element *receiveBox = named(elements, L"已接收資料", editControlType);
    if (!sendBox || !receiveBox)
        return fail("the text boxes are not both named by their labels");
    const Element *send = named(elements, L"傳送資料", buttonControlType);
    const Element *receive = named(elements, L"接收資料", buttonControlType);
    const Element *clear = named(elements, L"清除", buttonControlType);
    const Element *end = named(elements, L"結束", buttonControlType);
    if (!send || !receive || !clear || !end)
        return fail("the buttons are not all named by their captions");

    textChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    UiaCondition everything{conditionTypeTrue};
    UiaCacheRequest nothingMore{&everything, treeScopeElement,         nullptr, 0, nullptr,
                                0,           automationElementModeFull};
    HUIAEVENT handler = nullptr;
    if (FAILED(client.addEvent(receiveBox->node, textChangedEvent, onTextChanged, treeScopeElement,
                               nullptr, 0, &nothingMore, &handler)))
        return fail("UiaAddEvent failed on the receive box");

    // The loopback plug sends back what is sent: the first receive shows "&h", the second finds
    // nothing waiting and empties the box. Each is one change of the receive box's text.
    click(*send);
    Sleep(2000);
    for (int receives = 1; receives <= 2; ++receives) {
        click(*receive);
        if (WaitForSingleObject(textChanged, 10000) != WAIT_OBJECT_0)
            return fail("receive " + std::to_string(receives) + " told of no text change");
        // Any other change it told of comes within this time.
        Sleep(1500);
        if (textChanges != receives)
            return fail(std::to_string(textChanges) + " text changes told after "
                        + std::to_string(receives) + " receives");
    }
    client.removeEvent(handler);
    std::fprintf(stderr, "uia-check: named, and one text change told for each receive\n");
    click(*end);
    return 0;
}
