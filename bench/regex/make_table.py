# Writes a 2 MB HTML table (the same bytes every time) to the file named by the argument: rows of
# six numeric cells and a Chinese name cell, CR LF line ends.
import random
import sys

random.seed(7)
parts = ["<html><body><table>\r\n"]
size = 0
row = 0
while size < 2 * 1024 * 1024:
    cells = "".join('<td class="c%d">%d</td>' % (k, random.randint(0, 999999)) for k in range(6))
    line = '<tr id="r%d">%s<td>名称%d</td></tr>\r\n' % (row, cells, row)
    parts.append(line)
    size += len(line.encode("utf-8"))
    row += 1
parts.append("</table></body></html>\r\n")
with open(sys.argv[1], "w", encoding="utf-8", newline="") as out:
    out.write("".join(parts))
