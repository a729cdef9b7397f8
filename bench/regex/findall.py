# Every number of table.html through re.findall: count and sum.
import re

with open("table.html", encoding="utf-8") as source:
    numbers = re.findall(r"\d+", source.read())
print(len(numbers), sum(int(n) for n in numbers))
