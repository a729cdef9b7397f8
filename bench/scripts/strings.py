def main():
    s = ""
    for i in range(200000):
        s += "x"
    print(s)
main()
