def run(lines):
    total = 0
    for j in range(lines):
        line = ""
        for k in range(100):
            line = line + str(j * 100 + k)
        total += len(line)
    return total
print(run(10000))
