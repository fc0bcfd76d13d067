# Writes an .xlsx file for the inventory tests from a JSON description read
# on standard input (see tst_inventory_spreadsheet.cpp, makeWorkbook).
import sys, json, zipfile
from xml.sax.saxutils import escape
layout = json.loads(sys.stdin.read())
shared = []
def col(i):
    s = ''
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s
def cell(ref, v, inline):
    if v is None: return ''
    if isinstance(v, dict): return v['raw'].replace('{ref}', ref)
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return '<c r="%s"><v>%s</v></c>' % (ref, repr(v))
    if inline:
        return '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, escape(v))
    shared.append(v)
    return '<c r="%s" t="s"><v>%d</v></c>' % (ref, len(shared) - 1)
doctype = layout.get('doctype', '')
z = zipfile.ZipFile(layout['path'], 'w', zipfile.ZIP_DEFLATED)
sheets = layout['sheets']
names = ''.join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(s['name']), i + 1, i + 1) for i, s in enumerate(sheets))
rels = ''.join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1) for i in range(len(sheets)))
rels += '<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
for i, s in enumerate(sheets):
    rows = []
    for r, row in enumerate(s['rows']):
        if row is None: continue
        cells = ''.join(cell(col(c) + str(r + 1), v, layout.get('inline', False)) for c, v in enumerate(row))
        rows.append('<row r="%d">%s</row>' % (r + 1, cells))
    z.writestr('xl/worksheets/sheet%d.xml' % (i + 1), '<?xml version="1.0" encoding="UTF-8"?>' + doctype + '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + ''.join(rows) + '</sheetData></worksheet>')
sst = ''.join('<si><t xml:space="preserve">%s</t></si>' % escape(v) for v in shared)
sst += layout.get('extraShared', '')
z.writestr('xl/sharedStrings.xml', '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + sst + '</sst>')
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>' + names + '</sheets></workbook>')
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + rels + '</Relationships>')
z.close()
