def f(a, b, c):
    return a + b + c
def run(n):
    t = 0
    for i in range(n):
        t = t + f(i, 1, 2)
    return t
print(run(3000000))
