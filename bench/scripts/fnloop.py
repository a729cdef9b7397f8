def run(n):
    s = 0
    for i in range(n):
        if i % 3 == 0:
            s += i
    return s
print(run(10000000))
