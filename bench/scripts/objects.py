def run(n):
    items = []
    total = 0
    for i in range(n):
        items.append("x")
        total += len(items)
    return total
print(run(1000000))
