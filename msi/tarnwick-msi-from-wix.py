#!/usr/bin/env python3
"""python3 tarnwick-msi-from-wix.py SOURCE.wxs ROWS.xml: writes the rows file
that tarnwick-msi-rows.py takes, from the <RegistryValue>, <RegistryKey> and
<RemoveRegistryKey Action="removeOnUninstall"> elements of a 64-bit package's
WiX v3 source: each row is the Registry table row that WiX's compiler builds
from its element, with the Id of its enclosing <Component>. Only components
with Win64="yes" are converted; a Win64="no" one's elements land in the
32-bit view and stay in the 32-bit package; one without Win64 refuses.

  <RegistryValue>  Root HKCR 0, HKCU 1, HKLM 2, HKU 3, HKMU -1; Key appended
                   to an enclosing <RegistryKey>'s, whose Root it takes; Type
                   string (a leading # doubled), integer #, expandable #%,
                   binary #x, multiString with [~] between its values (Value
                   and <MultiStringValue> children), [~]a[~] to write,
                   [~]a to append, a[~] to prepend (Action)
  <RegistryKey>    ForceCreateOnInstall +, ForceDeleteOnUninstall -, both *;
                   Action create +, createAndRemoveOnUninstall *
  <RemoveRegistryKey Action="removeOnUninstall">   -

A row's Id is the element's, or the one that candle makes ("reg" and the MD5
of component, root, key and name; candle -fips makes others).

What it can't convert exactly is refused, naming the element and its line,
and no rows file is written: permissions, a value named +, - or *, an empty
Value, what only the preprocessor or the linker resolves ($(var.X), !(loc.X),
<?include?>, <?if?>: convert what `wixl -E` gives), and the elements that
write the registry through other tables (Registry, RemoveRegistryValue,
RemoveRegistryKey removeOnInstall, Class, ProgId, TypeLib, AppId, Extension,
Interface). Values are taken as WiX takes them; tarnwick-msi-rows.py checks
each row when it adds it to the 32-bit package.
Exit status: 0 written, 1 refused (ROWS.xml not written), 2 usage."""
import hashlib
import os
import runpy
import sys
import types
import xml.parsers.expat
from xml.sax.saxutils import escape

WIX = "http://schemas.microsoft.com/wix/2006/wi"
WIX4 = "http://wixtoolset.org/schemas/v4/wxs"
ROOTS = {"HKCR": "0", "HKCU": "1", "HKLM": "2", "HKU": "3", "HKMU": "-1"}
YES_NO = {"yes": True, "no": False}
TYPES = ("string", "integer", "expandable", "binary", "multiString")
# What each element may carry; anything else is refused.
ATTRIBUTES = {
    "RegistryValue": {"Id", "Action", "Key", "KeyPath", "Name", "Root", "Type", "Value"},
    "RegistryKey": {"Id", "Action", "ForceCreateOnInstall", "ForceDeleteOnUninstall", "Key", "Root"},
    "RemoveRegistryKey": {"Id", "Action", "Key", "Root"},
    "MultiStringValue": set(),
}
# Elements that write the registry through tables that the rows can't stand for.
NOT_CONVERTED = {
    "Registry": "the deprecated <Registry> element; write it as <RegistryValue> or <RegistryKey>",
    "RemoveRegistryValue": "it removes a value on install, through the RemoveRegistry table",
    "Class": "it registers a COM class through its own tables and rows",
    "ProgId": "it registers a ProgId through its own tables and rows",
    "TypeLib": "it registers a type library through its own tables and rows",
    "AppId": "it registers an AppId through its own table and rows",
    "Extension": "it registers a file extension through its own tables and rows",
    "Interface": "it registers a COM interface through its own rows",
}
PREPROCESSOR = ("if", "ifdef", "ifndef", "elseif", "else", "endif", "foreach", "endforeach", "include")
# Resolved by candle's preprocessor or by light, not in the source as it stands.
UNRESOLVED = ("$(", "!(loc.", "!(wix.", "!(bind.")


def rows_step():
    """tarnwick-msi-rows.py beside this script, for the rules that both share."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tarnwick-msi-rows.py")
    return types.SimpleNamespace(**runpy.run_path(path))


RULES = rows_step()


class Refused(Exception):
    pass


class Element:
    def __init__(self, namespace, tag, attrib, line, parent):
        self.namespace, self.tag, self.attrib, self.line, self.parent = namespace, tag, attrib, line, parent
        self.children, self.text = [], ""


def parse(path):
    """The document as Elements, each with its line; processing instructions
    of the preprocessor refuse."""
    root = None
    stack = []
    parser = xml.parsers.expat.ParserCreate(namespace_separator="}")

    def split(name):
        return name.split("}", 1) if "}" in name else ("", name)

    def start(name, attributes):
        nonlocal root
        namespace, tag = split(name)
        plain = {}
        for attribute, value in attributes.items():
            if "}" in attribute:
                plain[attribute.replace("}", ":", 1)] = value
            else:
                plain[attribute] = value
        element = Element(namespace, tag, plain, parser.CurrentLineNumber, stack[-1] if stack else None)
        if stack:
            stack[-1].children.append(element)
        else:
            root = element
        stack.append(element)

    def end(name):
        stack.pop()

    def text(data):
        if stack:
            stack[-1].text += data

    def instruction(target, data):
        if target in PREPROCESSOR:
            raise Refused(f"line {parser.CurrentLineNumber}: <?{target}?> is the preprocessor's; convert the "
                          "source that it gives: wixl -E SOURCE.wxs (with the build's -D) > SOURCE.pre.wxs")

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    parser.ProcessingInstructionHandler = instruction
    try:
        with open(path, "rb") as source:
            parser.ParseFile(source)
    except OSError as error:
        raise Refused(str(error))
    except xml.parsers.expat.ExpatError as error:
        raise Refused(f"line {error.lineno}: {xml.parsers.expat.errors.messages[error.code]}")
    return root


def where(element):
    return f"line {element.line}: <{element.tag}>"


def wix_lower(text):
    """String.ToLower(CultureInfo.InvariantCulture): one character for one."""
    return "".join(character.lower() if len(character.lower()) == 1 else character for character in text)


def candle_id(component, root, key, name):
    """The Id that candle gives an element without one: "reg" and the MD5 of
    its fields joined by |, in UTF-16LE, key and name in lower case."""
    data = "|".join((component, root, wix_lower(key), wix_lower(name or ""))).encode("utf-16-le")
    return "reg" + hashlib.md5(data).hexdigest().upper()


def attribute(element, name, allow_empty=False):
    """The attribute's text, None when absent; an empty one refuses, as candle does."""
    value = element.attrib.get(name)
    if value is None:
        return None
    if value == "" and not allow_empty:
        raise Refused(f"{where(element)}: {name} is empty")
    for marker in UNRESOLVED:
        if marker in value:
            raise Refused(f"{where(element)}: {name} holds {marker}...), which only candle or light resolve; "
                          "convert the source that wixl -E gives, with the build's -D")
    return value


def yes_no(element, name):
    value = attribute(element, name)
    if value is None:
        return False
    if value not in YES_NO:
        raise Refused(f"{where(element)}: {name} is {value!r}, not yes or no")
    return YES_NO[value]


def check_attributes(element):
    unknown = sorted(set(element.attrib) - ATTRIBUTES[element.tag])
    if unknown:
        raise Refused(f"{where(element)}: {', '.join(unknown)} is not converted")


def key_below(parent_key, key):
    """A nested element's Key: the parent's, a backslash unless it ends in one, and its own."""
    if parent_key is None:
        return key
    if key is None:
        return parent_key
    return parent_key + ("" if parent_key.endswith("\\") else "\\") + key


def root_of(element, inherited):
    text = attribute(element, "Root")
    if text is not None and inherited is not None:
        raise Refused(f"{where(element)}: Root is given, but the enclosing <RegistryKey> gives it already")
    if text is None:
        if inherited is None:
            raise Refused(f"{where(element)}: there is no Root")
        return inherited
    if text not in ROOTS:
        raise Refused(f"{where(element)}: Root {text!r} is not one of {', '.join(ROOTS)}")
    return ROOTS[text]


def row_id(element, component, root, key, name):
    given = attribute(element, "Id")
    if given is None:
        return candle_id(component, root, key, name)
    if not RULES.IDENTIFIER.match(given):
        raise Refused(f"{where(element)}: Id {given!r} is not an identifier of at most 72 characters")
    return given


def no_children(element, allowed=()):
    for child in element.children:
        if child.namespace == WIX and child.tag in ("Permission", "PermissionEx"):
            raise Refused(f"{where(child)}: permissions on a key are not converted; Tarnwick sets none")
        if child.namespace != WIX or child.tag not in allowed:
            raise Refused(f"{where(child)}: inside <{element.tag}>, this is not converted")


def value_row(element, component, root, parent_key):
    check_attributes(element)
    root = root_of(element, root)
    key = key_below(parent_key, attribute(element, "Key"))
    if key is None:
        raise Refused(f"{where(element)}: there is no Key")
    name = attribute(element, "Name")
    kind = attribute(element, "Type")
    if kind is None:
        raise Refused(f"{where(element)}: there is no Type")
    if kind not in TYPES:
        raise Refused(f"{where(element)}: Type {kind!r} is not one of {', '.join(TYPES)}")
    action = attribute(element, "Action") or "write"
    if action not in ("write", "append", "prepend"):
        raise Refused(f"{where(element)}: Action {action!r} is not write, append or prepend")
    if action != "write" and kind != "multiString":
        raise Refused(f"{where(element)}: Action {action} takes Type multiString")
    if element.text.strip():
        raise Refused(f"{where(element)}: it holds text, which candle does not read; give it as Value")
    no_children(element, ("MultiStringValue",))
    value = attribute(element, "Value", allow_empty=True)
    for child in element.children:
        check_attributes(child)
        no_children(child)
        if kind != "multiString" and value is not None:
            raise Refused(f"{where(child)}: a second value, and Type is not multiString")
        for marker in UNRESOLVED:
            if marker in child.text:
                raise Refused(f"{where(child)}: it holds {marker}...), which only candle or light resolve")
        value = child.text if value is None else value + "[~]" + child.text
    if value is None:
        raise Refused(f"{where(element)}: there is no Value")
    if kind == "string" and value.startswith("#"):
        value = "#" + value
    elif kind == "integer":
        value = "#" + value
    elif kind == "expandable":
        value = "#%" + value
    elif kind == "binary":
        value = "#x" + value
    elif kind == "multiString":
        if action == "append":
            value = "[~]" + value
        elif action == "prepend":
            value = value + "[~]"
        elif "[~]" not in value:
            value = "[~]" + value + "[~]"
    if value == "":
        raise Refused(f"{where(element)}: the Value is empty, which the Registry table stores as no value")
    if name in ("+", "-", "*"):
        raise Refused(f"{where(element)}: a value named {name}, which the rows read as a key row")
    return (row_id(element, component, root, key, name), root, key, name, value, component)


def key_row(element, component, root, key):
    """The row of a <RegistryKey> that makes or deletes its key, or None."""
    create = yes_no(element, "ForceCreateOnInstall")
    delete = yes_no(element, "ForceDeleteOnUninstall")
    action = attribute(element, "Action")
    if action not in (None, "none", "create", "createAndRemoveOnUninstall"):
        raise Refused(f"{where(element)}: Action {action!r} is not create, createAndRemoveOnUninstall or none")
    create = create or action in ("create", "createAndRemoveOnUninstall")
    delete = delete or action == "createAndRemoveOnUninstall"
    if not (create or delete):
        if "Id" in element.attrib:
            raise Refused(f"{where(element)}: an Id, but no ForceCreateOnInstall or ForceDeleteOnUninstall: "
                          "candle refuses it")
        return None
    name = "*" if create and delete else "+" if create else "-"
    return (row_id(element, component, root, key, name), root, key, name, None, component)


def key_rows(element, component, root, parent_key, rows):
    check_attributes(element)
    root = root_of(element, root)
    key = key_below(parent_key, attribute(element, "Key"))
    if key is None:
        raise Refused(f"{where(element)}: there is no Key")
    row = key_row(element, component, root, key)
    if row:
        rows.append((element, row))
    no_children(element, ("RegistryKey", "RegistryValue"))
    for child in element.children:
        if child.tag == "RegistryKey":
            key_rows(child, component, root, key, rows)
        else:
            rows.append((child, value_row(child, component, root, key)))


def remove_key_row(element, component):
    check_attributes(element)
    no_children(element)
    action = attribute(element, "Action")
    if action != "removeOnUninstall":
        raise Refused(f"{where(element)}: Action {action!r}: only removeOnUninstall is a Registry table row "
                      "(removeOnInstall goes through the RemoveRegistry table)")
    root = root_of(element, None)
    key = attribute(element, "Key")
    if key is None:
        raise Refused(f"{where(element)}: there is no Key")
    return (row_id(element, component, root, key, "-"), root, key, "-", None, component)


def convert(document):
    """[(element, row)] for every converted element, in the source's order,
    and the components whose registry stays in the 32-bit view (Win64="no")."""
    if document.tag != "Wix" or document.namespace != WIX:
        version = " (WiX v4's; this takes v3's, which wixl takes)" if document.namespace == WIX4 else ""
        raise Refused(f"{where(document)} in {document.namespace or 'no namespace'}{version} is not a WiX v3 "
                      f"source: <Wix xmlns=\"{WIX}\">")
    rows = []
    kept = []

    def sixty_four_bit(component):
        """Whether the component's registry lands in the 64-bit view; refuses
        when the source leaves it to the build."""
        if "Win64" not in component.attrib:
            raise Refused(f"{where(component)} {component.attrib.get('Id')}: there is no Win64, so whether its "
                          "values land in the 64-bit view is the build's (candle -arch x64: they do; wixl -a x64: "
                          "they don't); say Win64=\"yes\", or \"no\" for those that stay in the 32-bit view")
        return yes_no(component, "Win64")

    def walk(element, component):
        if element.namespace != WIX:
            return
        if element.tag in NOT_CONVERTED and component is not None and sixty_four_bit(component):
            raise Refused(f"{where(element)}: {NOT_CONVERTED[element.tag]}; it is not converted")
        if element.tag == "Component":
            if attribute(element, "Id") is None:
                raise Refused(f"{where(element)}: a component without an Id")
            component = element
        elif element.tag in ("RegistryValue", "RegistryKey", "RemoveRegistryKey"):
            if element.parent.tag != "Component":
                raise Refused(f"{where(element)}: inside <{element.parent.tag}>, not a <Component>")
            name = component.attrib["Id"]
            if not sixty_four_bit(component):
                if name not in kept:
                    kept.append(name)
            elif element.tag == "RegistryValue":
                rows.append((element, value_row(element, name, None, None)))
            elif element.tag == "RegistryKey":
                key_rows(element, name, None, None, rows)
            else:
                rows.append((element, remove_key_row(element, name)))
            return
        for child in element.children:
            walk(child, component)

    walk(document, None)
    seen = {}
    for element, row in rows:
        if row[0] in seen:
            raise Refused(f"{where(element)}: its Id {row[0]} is the one of line {seen[row[0]]} too")
        seen[row[0]] = element.line
    return rows, kept


def quoted(text):
    return '"' + escape(text, {'"': "&quot;", "\t": "&#9;", "\n": "&#10;", "\r": "&#13;"}) + '"'


def rows_file(source, rows):
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             f"<!-- The Registry table rows of {escape(os.path.basename(source))}'s registry elements, "
             "written by tarnwick-msi-from-wix.py; above each, the line of its element. -->",
             f"<{RULES.TABLE}>"]
    for element, (name, root, key, value_name, value, component) in rows:
        fields = [("Id", name), ("Root", root), ("Key", key), ("Name", value_name), ("Value", value),
                  ("Component", component)]
        lines.append(f"  <!-- line {element.line}: <{element.tag}> -->")
        lines.append("  <Row " + " ".join(f"{field}={quoted(text)}" for field, text in fields if text is not None)
                     + "/>")
    lines.append(f"</{RULES.TABLE}>")
    return "\n".join(lines) + "\n"


def outermost(rows):
    """The converted elements that hold the others: what the 32-bit package leaves out."""
    elements = []
    for element, _ in rows:
        while element.parent.tag == "RegistryKey":
            element = element.parent
        if element not in elements:
            elements.append(element)
    return elements


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[0], file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    try:
        rows, kept = convert(parse(source))
    except Refused as refusal:
        print(f"tarnwick-msi-from-wix.py: {source}: {refusal}", file=sys.stderr)
        return 1
    if not rows:
        print(f"tarnwick-msi-from-wix.py: {source}: no registry element of a 64-bit component to convert",
              file=sys.stderr)
        return 1
    with open(target, "w", encoding="utf-8") as out:
        out.write(rows_file(source, rows))
    components = []
    for _, row in rows:
        if row[5] not in components:
            components.append(row[5])
    print(f"tarnwick-msi-from-wix.py: {len(rows)} rows from {source} in {target}.")
    lines = [str(element.line) for element in outermost(rows)]
    print(f"The 32-bit package keeps the component{'s' if len(components) > 1 else ''} {', '.join(components)}, "
          f"without the element{'s' if len(lines) > 1 else ''} at line{'s' if len(lines) > 1 else ''} "
          f"{', '.join(lines)} (with what {'they hold' if len(lines) > 1 else 'it holds'}).")
    if kept:
        print(f"Win64=\"no\": {', '.join(kept)} keep{'s' if len(kept) == 1 else ''} {'its' if len(kept) == 1 else 'their'} "
              "registry elements, which land in the 32-bit view as before.")
    key_paths = [element for element, _ in rows if element.attrib.get("KeyPath") == "yes"]
    for element in key_paths:
        print(f"Line {element.line}'s <{element.tag}> is its component's key path: give the component "
              "another, such as <CreateFolder/> for its folder.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
